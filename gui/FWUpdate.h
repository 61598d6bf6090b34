#pragma once
// The firmware page (tab "FW Update"): the window side of qx::CFWUpdate. The
// burn worker reaches the controls through this view; each such call is
// carried out on the window's thread while the worker waits.
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "programming/FwPageView.h"
#include "production/BurnJob.h"
#include "programming/CFWUpdate.h"
#include "usb/DeviceSelectorView.h"

namespace Ui {
class FWUpdatePage;
}
class CGradientProgressCtrl;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CFWUpdatePage : public QWidget, public qx::IFwPageView, public qx::IDeviceOpenedListener {
  Q_OBJECT

 public:
  CFWUpdatePage(qx::CWinUsbDevice& device, qx::CWaits& waits, QWidget* parent = nullptr);
  ~CFWUpdatePage() override;

  qx::CFWUpdate& Logic() { return m_logic; }
  bool IsBurnRunning() const { return m_burnRunning; }
  QString LogText() const;
  // The log line with its fix, once per run, when a board lacks access rights.
  void ShowPermissionHint(const std::string& hint);
  // Open, Burn, GetFWVer and Get Crc are held off while the OSD page burns
  // through the same device.
  void HoldOffDeviceWork(bool held);
  // What production burns: the file loaded here (empty when none) and the options as chosen.
  QString ProductionFile() const;
  qx::FirmwareOptions ProductionOptions() const;

  // qx::IFwPageView
  void AppendLog(const std::string& text) override;
  void InsertLog(const std::string& text) override;
  void MessageBox(const std::string& text) override;
  void SetProgressPos(int pos) override;
  void ShowProgress(bool visible) override;
  void SetPercentText(const std::string& text) override;
  void EnablePage(bool enabled) override;
  void SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>> image) override;
  void SetPathText(const std::string& path) override;
  void SelectMemSize(int index) override;
  std::string PacketSizeText() override;
  std::string PacketNumText() override;
  void SetPacketSizeText(const std::string& text) override;
  void BurnEnded(bool completed) override;

  // qx::IDeviceOpenedListener
  void DeviceOpened(std::uint16_t chipCode) override;

 signals:
  // From the press of Burn to the worker's end, whatever the outcome.
  void BurnRunning(bool running);

 private:
  void InitDialog();
  void ConnectControls();
  void OnBnClickedOpen();
  void OnBnClickedBurn();
  void InsertAtEnd(const QString& text);
  template <typename Fn>
  auto OnGui(Fn fn);
  template <typename Fn>
  void LaterOnGui(Fn fn);

  // The last value a caller sent to one control: the burn repeats each
  // progress step for every byte of it, and only a change is worth a post.
  template <typename T>
  class SentValue {
   public:
    // True when `value` differs from the last one sent (and is now that one).
    bool Changes(const T& value) {
      const std::lock_guard lock(m_mutex);
      if (m_sent == value) return false;
      m_sent = value;
      return true;
    }
    // The control may show something else now: the next value is sent whatever it is.
    void Forget() {
      const std::lock_guard lock(m_mutex);
      m_sent.reset();
    }

   private:
    std::mutex m_mutex;
    std::optional<T> m_sent;
  };

  std::unique_ptr<Ui::FWUpdatePage> m_ui;
  CGradientProgressCtrl* m_progress;
  QPlainTextEdit* m_log;
  QComboBox* m_comboMemSize;
  QComboBox* m_comboBurnType;
  QComboBox* m_comboCrc;
  qx::CFWUpdate m_logic;
  std::atomic<bool> m_closing{false};
  SentValue<int> m_sentProgress;
  SentValue<std::string> m_sentPercent;
  bool m_burnRunning = false;  // from the press of Burn to the worker's last call
  bool m_permissionHintShown = false;
  bool m_memSizeFixed = false;  // the operator chose a size after the chip last set one
};
