// The main window's side of production: the third tab, handing the boards to
// the production page and back, and closing only after its burns end.
#include <QComboBox>
#include <QPushButton>

#include "FWUpdate.h"
#include "GuiThread.h"
#include "MainWindow.h"
#include "ProductionPage.h"
#include "TabCtrl.h"
#include "UpdateOSD.h"

namespace {

void HoldButtons(QWidget* page, bool held) {
  for (QPushButton* button : page->findChildren<QPushButton*>()) button->setEnabled(!held);
}

}  // namespace

void CZIZID341EDlg::CreateProductionPage() {
  m_tab->InsertItem(2, tr("Production"));
  m_productionPage = new CProductionPage(m_device.BackendPtr(), *m_fwPage, *m_osdPage, m_tab);
  m_productionPage->setGeometry(m_tab->PageRect());
  m_productionPage->hide();
  connect(m_productionPage, &CProductionPage::ProductionRunning, this, &CZIZID341EDlg::OnProductionRunning);
}

void CZIZID341EDlg::OnProductionRunning(bool running) {
  // The boards belong to the engines meanwhile: the single-board connection
  // lets its board go and opens none until production has ended.
  m_selector->SetBurnInProgress(running);
  m_deviceCombo->setEnabled(!running);
  HoldButtons(m_fwPage, running);
  HoldButtons(m_osdPage, running);
  if (running) {
    m_device.Close();
    SetStatusText(1, qx::kTextDisconnected);
    SetStatusText(0, " ");
    return;
  }
  if (!m_device.IsOpen()) m_selector->OpenSelectedDevice(m_deviceCombo->currentIndex());
}

void CZIZID341EDlg::WaitForProduction() {
  // Closing asks what Stop asks: no new boards, and the running burns end first.
  m_productionPage->RequestStop();
  while (m_productionPage->IsRunning()) PumpEventsFor(20);
}
