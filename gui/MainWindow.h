#pragma once
// The main window: the two pages on a tab control, the device combo, the
// three-part status bar, the about box, and the device selection that follows
// plug and unplug.
#include <QDialog>

#include <memory>
#include <string>

#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"
#include "usb/DeviceSelector.h"
#include "usb/DeviceSelectorView.h"

namespace Ui {
class ZIZID341EDlg;
}
class CFWUpdatePage;
class CProductionPage;
class CStatusBarCtrl;
class CTabCtrl;
class CUpdateOSDPage;
class QComboBox;

class CZIZID341EDlg : public QDialog, public qx::IDeviceSelectorView {
  Q_OBJECT

 public:
  CZIZID341EDlg(qx::CWinUsbDevice& device, qx::CWaits& waits, QWidget* parent = nullptr);
  ~CZIZID341EDlg() override;

  CFWUpdatePage* FwPage() const { return m_fwPage; }
  CUpdateOSDPage* OsdPage() const { return m_osdPage; }
  CProductionPage* ProductionPage() const { return m_productionPage; }
  CTabCtrl* Tab() const { return m_tab; }
  QComboBox* DeviceCombo() const { return m_deviceCombo; }
  CStatusBarCtrl* StatusBar() const { return m_statusBar; }

  // A plug or unplug, on the window's thread.
  void OnDeviceChange(qx::HotplugEvent event, const std::string& path);
  void ShowAboutBox();
  // Shows a page as a click on its tab does.
  void SelectTab(int index);
  bool IsOperatorMode() const { return m_operatorMode; }

  // Enter and Escape end no dialog here; only closing the window does.
  void accept() override {}
  void reject() override {}

  // qx::IDeviceSelectorView
  void SetComboItems(const std::vector<std::string>& texts) override;
  int ComboSelection() override;
  void SetComboSelection(int index) override;
  std::string ComboItemText(int index) override;
  void SetStatusText(int part, const std::string& text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnInitDialog();
  void CreateStatusBar();
  void CreatePages();
  void OnTcnSelchangeTab();
  void RegisterUsbNotification();
  void UnregisterUsbNotification();
  void OnBurnRunning(bool running);
  bool ModalAllowed() const;
  void CheckPermissions();
  // The production page's side of the window (MainWindowProduction.cpp).
  void CreateProductionPage();
  void OnProductionRunning(bool running);
  void EnterOperatorMode();
  // The run's counts in the status bar, running or stopped; the last ones when not given.
  void ShowProductionStatus(int passed = -1, int failed = -1);
  void WaitForProduction();

  qx::CWinUsbDevice& m_device;
  std::unique_ptr<Ui::ZIZID341EDlg> m_ui;
  CUpdateOSDPage* m_osdPage = nullptr;
  CFWUpdatePage* m_fwPage = nullptr;
  CProductionPage* m_productionPage = nullptr;
  CStatusBarCtrl* m_statusBar = nullptr;
  CTabCtrl* m_tab = nullptr;
  QComboBox* m_deviceCombo = nullptr;
  std::unique_ptr<qx::CDeviceSelector> m_selector;
  bool m_closeAfterOsdBurn = false;
  bool m_operatorMode = false;  // the production page alone, until the program is restarted
  bool m_productionRunning = false;
  int m_productionPassed = 0, m_productionFailed = 0;  // the last counts the page gave
};
