#pragma once
// The OSD page (tab "OSD Update"): the window side of qx::CUpdateOSD. Its burn
// runs on the window thread, which keeps dispatching events during the
// protocol's pauses; the page's buttons are held off until it ends.
#include <QWidget>

#include <memory>

#include "osd/CUpdateOSD.h"
#include "osd/OsdPageView.h"
#include "production/BurnJob.h"

namespace Ui {
class UpdateOSDPage;
}
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

class CUpdateOSDPage : public QWidget, public qx::IOsdPageView {
  Q_OBJECT

 public:
  CUpdateOSDPage(qx::CWinUsbDevice& device, qx::CWaits& waits, QWidget* parent = nullptr);
  ~CUpdateOSDPage() override;

  qx::CUpdateOSD& Logic() { return m_logic; }
  QString LogText() const;
  bool IsBurnRunning() const { return m_logic.IsBurning(); }
  // Open and Burn are held off while the firmware page burns through the same device.
  void HoldOffDeviceWork(bool held);
  // What production burns: the three files and addresses as they stand on the page.
  qx::OsdFiles ProductionFiles() const;

  // qx::IOsdPageView
  void AppendLog(const std::string& text) override;
  void MessageBox(const std::string& text) override;
  void ShowProgress(bool visible) override;
  void SetProgressPos(int pos) override;
  std::string AddressText(qx::OsdRegion region) override;
  void SetPathText(qx::OsdRegion region, const std::string& path) override;

 signals:
  void BurnRunning(bool running);

 private:
  void InitDialog();
  void OnOpenFile(qx::OsdRegion region);
  void OnBnClickedBurn();
  void SetButtonsEnabled(bool enabled);
  QLineEdit* AddressEdit(qx::OsdRegion region) const;
  QLineEdit* PathEdit(qx::OsdRegion region) const;

  std::unique_ptr<Ui::UpdateOSDPage> m_ui;
  QPlainTextEdit* m_log;
  QProgressBar* m_progress;
  qx::CUpdateOSD m_logic;
  bool m_heldOff = false;
};
