// The main window's side of production: the third tab, handing the boards to
// the production page and back, the pages' settings to it as its job, the
// operator mode's arrangement, and closing only after its burns end.
#include <QComboBox>
#include <QPushButton>

#include "FWUpdate.h"
#include "GuiThread.h"
#include "MainWindow.h"
#include "PagesJob.h"
#include "ProductionPage.h"
#include "ProductionWindowSize.h"
#include "StatusBarCtrl.h"
#include "TabCtrl.h"
#include "UpdateOSD.h"

namespace {

void HoldButtons(QWidget* page, bool held) {
  for (QPushButton* button : page->findChildren<QPushButton*>()) button->setEnabled(!held);
}

}  // namespace

void CZIZID341EDlg::CreateProductionPage() {
  m_tab->InsertItem(2, tr("Production"));
  m_productionPage = new CProductionPage(m_device.BackendPtr(), m_tab);
  m_productionPage->setGeometry(m_tab->PageRect());
  m_productionPage->hide();
  // The pages' settings flow one way: into the production page as its job.
  m_productionPage->SetPagesSource([fw = m_fwPage, osd = m_osdPage] {
    return PagesSettings{fw->ProductionFile(), fw->ProductionOptions(), osd->ProductionFiles()};
  });
  new CProductionWindowSize(this, m_tab, m_productionPage);  // owned by this window
  connect(m_productionPage, &CProductionPage::ProductionRunning, this, &CZIZID341EDlg::OnProductionRunning);
  connect(m_productionPage, &CProductionPage::CountsChanged, this, [this](int passed, int failed) {
    if (m_productionRunning || m_operatorMode) ShowProductionStatus(passed, failed);
  });
  connect(m_productionPage, &CProductionPage::OperatorModeEntered, this, &CZIZID341EDlg::EnterOperatorMode);
}

void CZIZID341EDlg::EnterOperatorMode() {
  // Only the production page stays; nothing of the other pages can be reached
  // until the program is started again.
  m_operatorMode = true;
  SelectTab(2);
  for (int tab : {0, 1}) {
    m_tab->TabBar()->setTabEnabled(tab, false);
    m_tab->TabBar()->setTabVisible(tab, false);
  }
  m_fwPage->setEnabled(false);
  m_osdPage->setEnabled(false);
  m_deviceCombo->setEnabled(false);
  // The single-board connection serves hidden pages only: it opens no board,
  // and the status bar speaks of production.
  m_selector->SetBurnInProgress(true);
  m_device.Close();
  m_statusBar->SetText(0, tr("Production"));
  ShowProductionStatus();
}

void CZIZID341EDlg::OnProductionRunning(bool running) {
  m_productionRunning = running;
  if (m_operatorMode) return ShowProductionStatus();
  // The boards belong to the engines meanwhile: the single-board connection
  // lets its board go and opens none until production has ended.
  m_selector->SetBurnInProgress(running);
  m_deviceCombo->setEnabled(!running && !m_operatorMode);
  HoldButtons(m_fwPage, running);
  HoldButtons(m_osdPage, running);
  if (running) {
    m_device.Close();
    // The single-board connection is closed on purpose: no alarm, but what runs.
    ShowProductionStatus(0, 0);
    SetStatusText(0, " ");
    return;
  }
  SetStatusText(1, qx::kTextDisconnected);  // until the selector reopens the board and says so
  if (!m_device.IsOpen()) m_selector->OpenSelectedDevice(m_deviceCombo->currentIndex());
}

void CZIZID341EDlg::ShowProductionStatus(int passed, int failed) {
  if (passed >= 0) m_productionPassed = passed, m_productionFailed = failed;
  m_statusBar->SetText(1, (m_productionRunning ? tr("Production running: %1 passed, %2 failed")
                                                         : tr("Production stopped: %1 passed, %2 failed"))
                              .arg(m_productionPassed)
                              .arg(m_productionFailed));
}

void CZIZID341EDlg::WaitForProduction() {
  // Closing asks what Stop asks: no new boards, and the running burns end first.
  m_productionPage->RequestStop();
  while (m_productionPage->IsRunning()) PumpEventsFor(20);
}
