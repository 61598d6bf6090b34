#include "MainWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QShortcut>

#include "AboutDlg.h"
#include "FWUpdate.h"
#include "GuiThread.h"
#include "ProjectVersion.h"
#include "Prompts.h"
#include "ProductionPage.h"
#include "StatusBarCtrl.h"
#include "TabCtrl.h"
#include "UpdateOSD.h"
#include "ui_MainWindow.h"
#include "usb/PermissionHint.h"

namespace {

QString AboutCommand() { return CZIZID341EDlg::tr("关于 ZIZ(ID341E)(&A)..."); }

}  // namespace

CZIZID341EDlg::CZIZID341EDlg(qx::CWinUsbDevice& device, qx::CWaits& waits, QWidget* parent)
    : QDialog(parent), m_device(device), m_ui(std::make_unique<Ui::ZIZID341EDlg>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(QStringLiteral(":/qx-usb-programmer.png")));
  m_tab = m_ui->IDC_1021;
  m_deviceCombo = m_ui->IDC_1051;
  m_osdPage = new CUpdateOSDPage(device, waits, m_tab);
  m_fwPage = new CFWUpdatePage(device, waits, m_tab);
  m_selector = std::make_unique<qx::CDeviceSelector>(device, *this, *m_fwPage);
  // The connection's own box (a board that cannot be initialised), shown over this window.
  m_device.SetMessageBox([this](const std::string& text) { ShowMessageBox(this, QString::fromStdString(text)); });
  OnInitDialog();
}

CZIZID341EDlg::~CZIZID341EDlg() {
  UnregisterUsbNotification();
  m_device.SetMessageBox(nullptr);
}

void CZIZID341EDlg::OnInitDialog() {
  auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(about, &QShortcut::activated, this, &CZIZID341EDlg::ShowAboutBox);
  CreateStatusBar();
  m_tab->InsertItem(0, tr("FW Update"));
  m_tab->InsertItem(1, tr("OSD Update"));
  CreatePages();
  CreateProductionPage();
  m_tab->SetCurSel(-1);  // no tab drawn as selected, while the firmware page shows
  connect(m_tab, &CTabCtrl::SelChange, this, &CZIZID341EDlg::OnTcnSelchangeTab);
  // Every pick of the operator's counts, also of the board already shown: that
  // reopens it, or retries it after a failed opening. Selections made in code
  // never emit `activated`.
  connect(m_deviceCombo, &QComboBox::activated, this, [this] { m_selector->OnCbnSelchangeDevice(); });
  connect(m_fwPage, &CFWUpdatePage::BurnRunning, this, &CZIZID341EDlg::OnBurnRunning);
  connect(m_osdPage, &CUpdateOSDPage::BurnRunning, this, &CZIZID341EDlg::OnBurnRunning);
  RegisterUsbNotification();
  m_selector->RefreshDeviceList();
  CheckPermissions();
  m_deviceCombo->setFocus();
}

void CZIZID341EDlg::CreateStatusBar() {
  m_statusBar = new CStatusBarCtrl(this);
  m_statusBar->SetParts({200, 700, -1});
  m_statusBar->SetText(0, QStringLiteral(" "));
  m_statusBar->SetText(1, QString());
  m_statusBar->SetText(2, QStringLiteral("Version:" QX_PROJECT_VERSION));
}

void CZIZID341EDlg::CreatePages() {
  const QRect page = m_tab->PageRect();
  for (QWidget* w : {static_cast<QWidget*>(m_fwPage), static_cast<QWidget*>(m_osdPage)}) w->setGeometry(page);
  m_fwPage->show();
  m_osdPage->hide();
}

void CZIZID341EDlg::OnTcnSelchangeTab() {
  const int selection = m_tab->GetCurSel();
  if (selection < 0 || selection > 2) return;
  m_fwPage->setVisible(selection == 0);
  m_osdPage->setVisible(selection == 1);
  m_productionPage->setVisible(selection == 2);
}

void CZIZID341EDlg::SelectTab(int index) {
  m_tab->SetCurSel(index);
  OnTcnSelchangeTab();
}

void CZIZID341EDlg::RegisterUsbNotification() {
  // Plug events come on a backend thread; they are handled on this one.
  QPointer<CZIZID341EDlg> self(this);
  m_selector->RegisterUsbNotification([self](qx::HotplugEvent event, const std::string& path) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [self, event, path] { if (self) self->OnDeviceChange(event, path); }, Qt::QueuedConnection);
  });
}

void CZIZID341EDlg::UnregisterUsbNotification() { m_selector->UnregisterUsbNotification(); }

void CZIZID341EDlg::OnDeviceChange(qx::HotplugEvent event, const std::string& path) {
  m_selector->OnDeviceChange(event, path);
  m_productionPage->OnHotplug(event, path);
  CheckPermissions();
}

void CZIZID341EDlg::CheckPermissions() { m_fwPage->ShowPermissionHint(qx::PermissionHint(m_device.Backend())); }

void CZIZID341EDlg::OnBurnRunning(bool running) {
  // One burn at a time through the one device, nothing else sent in between,
  // and no other device opened under it. Operator mode and production keep
  // the boards from the single-board connection after the burn, however it ended.
  const bool held = running || m_operatorMode || m_productionRunning;
  m_selector->SetBurnInProgress(held);
  m_deviceCombo->setEnabled(!held);
  m_productionPage->SetStartAllowed(!running);
  if (sender() == m_fwPage) {
    m_osdPage->HoldOffDeviceWork(running);
    return;
  }
  m_fwPage->HoldOffDeviceWork(running);
  if (!running && m_closeAfterOsdBurn) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// The OSD burn runs on this thread and takes clicks only in its pauses: a modal
// box opened there would hold the burn half-written until it is closed.
bool CZIZID341EDlg::ModalAllowed() const { return !m_osdPage->IsBurnRunning(); }

void CZIZID341EDlg::ShowAboutBox() {
  if (!ModalAllowed()) return;
  CAboutDlg about(this);
  about.exec();
}

void CZIZID341EDlg::contextMenuEvent(QContextMenuEvent* event) {
  if (!ModalAllowed()) return;
  QMenu menu(this);
  menu.addAction(AboutCommand(), this, &CZIZID341EDlg::ShowAboutBox);
  menu.exec(event->globalPos());
}

void CZIZID341EDlg::closeEvent(QCloseEvent* event) {
  // The OSD burn is further down this thread's stack: the window closes once it ends.
  if (m_osdPage->IsBurnRunning()) {
    m_closeAfterOsdBurn = true;
    event->ignore();
    return;
  }
  WaitForProduction();
  // A running firmware burn still talks to this window; let it finish first.
  while (m_fwPage->IsBurnRunning()) PumpEventsFor(20);
  m_closeAfterOsdBurn = false;
  QDialog::done(QDialog::Rejected);
  event->accept();
}

void CZIZID341EDlg::SetComboItems(const std::vector<std::string>& texts) {
  const QSignalBlocker blocker(m_deviceCombo);
  m_deviceCombo->clear();
  for (const auto& text : texts) m_deviceCombo->addItem(QString::fromStdString(text));
  m_deviceCombo->setCurrentIndex(-1);
}

int CZIZID341EDlg::ComboSelection() { return m_deviceCombo->currentIndex(); }

void CZIZID341EDlg::SetComboSelection(int index) {
  const QSignalBlocker blocker(m_deviceCombo);
  m_deviceCombo->setCurrentIndex(index);
}

std::string CZIZID341EDlg::ComboItemText(int index) { return m_deviceCombo->itemText(index).toStdString(); }

void CZIZID341EDlg::SetStatusText(int part, const std::string& text) {
  if (m_operatorMode) return;  // the single-board connection's texts; production has the bar
  m_statusBar->SetText(part, QString::fromStdString(text));
}
