/*
 * Joins the widgets of the OSD page to the burn logic in m_logic, which calls back through the
 * IOsdPageView methods for log, progress, addresses and paths. Each region has one address edit
 * and one path edit; the logic and ProductionFiles read addresses from the same edits. A burn and
 * an outside hold both disable the buttons, and SetButtonsEnabled combines the two.
 */
#include "UpdateOSD.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>

#include "Prompts.h"
#include "ui_UpdateOSD.h"

// m_logic receives this page before setupUi has run and before m_log and m_progress are set, so
// its constructor must not call the view methods.
CUpdateOSDPage::CUpdateOSDPage(qx::CWinUsbDevice& device, qx::CWaits& waits, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::UpdateOSDPage>()), m_logic(device, *this, waits) {
  m_ui->setupUi(this);
  setAttribute(Qt::WA_StyledBackground);  // the skin paints the page
  m_log = m_ui->IDC_1022;
  m_progress = m_ui->IDC_1010;
  // Group boxes are frames behind the controls, not above them.
  for (QGroupBox* box : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->lower();
  }
  connect(m_ui->IDC_1032, &QPushButton::clicked, this, [this] { OnOpenFile(qx::OsdRegion::Color); });
  connect(m_ui->IDC_1041, &QPushButton::clicked, this, [this] { OnOpenFile(qx::OsdRegion::Cmd); });
  connect(m_ui->IDC_1042, &QPushButton::clicked, this, [this] { OnOpenFile(qx::OsdRegion::Font); });
  connect(m_ui->IDC_1043, &QPushButton::clicked, this, &CUpdateOSDPage::OnBnClickedBurn);
  connect(m_ui->IDC_1005, &QPushButton::clicked, m_log, &QPlainTextEdit::clear);
  InitDialog();
}

CUpdateOSDPage::~CUpdateOSDPage() = default;

void CUpdateOSDPage::InitDialog() {
  m_ui->IDC_1030->setText(QStringLiteral("54000"));
  m_ui->IDC_1035->setText(QStringLiteral("60000"));
  m_ui->IDC_1039->setText(QStringLiteral("68000"));
  m_progress->hide();
  // SetProgressPos therefore takes positions from 0 to 100; QProgressBar ignores values outside
  // its range.
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
}

QLineEdit* CUpdateOSDPage::AddressEdit(qx::OsdRegion region) const {
  switch (region) {
    case qx::OsdRegion::Color: return m_ui->IDC_1030;
    case qx::OsdRegion::Cmd: return m_ui->IDC_1035;
    // Font leaves the switch and gets the edit returned below, so the function has a result on
    // every path.
    case qx::OsdRegion::Font: break;
  }
  return m_ui->IDC_1039;
}

QLineEdit* CUpdateOSDPage::PathEdit(qx::OsdRegion region) const {
  switch (region) {
    case qx::OsdRegion::Color: return m_ui->IDC_1031;
    case qx::OsdRegion::Cmd: return m_ui->IDC_1036;
    case qx::OsdRegion::Font: break;
  }
  return m_ui->IDC_1040;
}

void CUpdateOSDPage::OnOpenFile(qx::OsdRegion region) {
  if (m_logic.IsBurning()) return;
  const QString path = AskOpenFileName(this, tr("文件"), tr("文本文件(*.txt)|*.txt||"));
  m_logic.OnBnClickedOpenFile(region, path.toStdString());
}

void CUpdateOSDPage::OnBnClickedBurn() {
  // Events are still dispatched while a burn runs, so this check stops a second burn from starting
  // inside the first.
  if (m_logic.IsBurning()) return;
  SetButtonsEnabled(false);
  emit BurnRunning(true);
  m_logic.OnBnClickedBurn();
  // The signal goes out before the buttons return, so a hold that a listener sets or lifts here is
  // already counted in the next call.
  emit BurnRunning(false);
  SetButtonsEnabled(true);
}

void CUpdateOSDPage::SetButtonsEnabled(bool enabled) {
  // A hold wins over the request to enable. IDC_1005, which clears the log, is left out and stays
  // usable during a burn.
  for (QPushButton* button : {m_ui->IDC_1032, m_ui->IDC_1041, m_ui->IDC_1042, m_ui->IDC_1043})
    button->setEnabled(enabled && !m_heldOff);
}

void CUpdateOSDPage::HoldOffDeviceWork(bool held) {
  m_heldOff = held;
  // When a hold is lifted during a burn the buttons stay off, and OnBnClickedBurn enables them at
  // its end.
  SetButtonsEnabled(!m_logic.IsBurning());
}

qx::OsdFiles CUpdateOSDPage::ProductionFiles() const {
  qx::OsdFiles osd;
  constexpr qx::OsdRegion kRegions[] = {qx::OsdRegion::Color, qx::OsdRegion::Cmd, qx::OsdRegion::Font};
  // The index ties files, addresses and kRegions together, so the order of kRegions decides which
  // slot a region fills.
  for (std::size_t i = 0; i < osd.files.size(); ++i) {
    osd.files[i] = PathEdit(kRegions[i])->text().toStdString();
    osd.addresses[i] = AddressEdit(kRegions[i])->text().toStdString();
  }
  return osd;
}

QString CUpdateOSDPage::LogText() const { return m_log->toPlainText(); }

void CUpdateOSDPage::AppendLog(const std::string& text) {
  // Inserting through a cursor adds no line break of its own, so a log line can arrive in several
  // pieces.
  QTextCursor cursor = m_log->textCursor();
  cursor.movePosition(QTextCursor::End);
  // Log texts end their lines with CR LF; the panel breaks lines on LF alone.
  cursor.insertText(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  m_log->setTextCursor(cursor);
  m_log->ensureCursorVisible();
}

void CUpdateOSDPage::MessageBox(const std::string& text) { ShowMessageBox(this, QString::fromStdString(text)); }

void CUpdateOSDPage::ShowProgress(bool visible) { m_progress->setVisible(visible); }

void CUpdateOSDPage::SetProgressPos(int pos) { m_progress->setValue(pos); }

std::string CUpdateOSDPage::AddressText(qx::OsdRegion region) { return AddressEdit(region)->text().toStdString(); }

void CUpdateOSDPage::SetPathText(qx::OsdRegion region, const std::string& path) {
  PathEdit(region)->setText(QString::fromStdString(path));
}
