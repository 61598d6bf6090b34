#pragma once
// The firmware page (tab "FW Update"): the window side of qx::CFWUpdate. The
// burn worker reaches the controls through this view; each such call is
// carried out on the window's thread while the worker waits.
#include <QWidget>

#include <atomic>
#include <memory>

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

  std::unique_ptr<Ui::FWUpdatePage> m_ui;
  CGradientProgressCtrl* m_progress;
  QPlainTextEdit* m_log;
  QComboBox* m_comboMemSize;
  QComboBox* m_comboBurnType;
  QComboBox* m_comboCrc;
  qx::CFWUpdate m_logic;
  std::atomic<bool> m_closing{false};
  bool m_burnRunning = false;  // from the press of Burn to the worker's last call
  bool m_permissionHintShown = false;
  QString m_loadedFile;  // the file the image was last loaded from
  bool m_memSizeFixed = false;  // the operator chose a size after the chip last set one
};
