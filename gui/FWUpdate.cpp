#include "FWUpdate.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "DataDumpView.h"
#include "GradientProgressCtrl.h"
#include "GuiThread.h"
#include "Prompts.h"
#include "image/MemorySizes.h"
#include "ui_FWUpdate.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Log texts end their lines with CR LF; the panel breaks lines on LF alone.
QString LogLines(const std::string& text) { return FromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Group boxes are frames behind the controls they surround: they must neither
// cover them nor take their clicks.
void SendGroupBoxesBack(QWidget* page) {
  for (QGroupBox* box : page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->lower();
  }
}

}  // namespace

CFWUpdatePage::CFWUpdatePage(qx::CWinUsbDevice& device, qx::CWaits& waits, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FWUpdatePage>()), m_logic(device, *this, waits) {
  m_ui->setupUi(this);
  setAttribute(Qt::WA_StyledBackground);  // the skin paints the page
  m_progress = m_ui->IDC_1010;
  m_log = m_ui->IDC_1018;
  m_comboMemSize = m_ui->IDC_1020;
  m_comboBurnType = m_ui->IDC_1021;
  m_comboCrc = m_ui->IDC_1022;
  SendGroupBoxesBack(this);
  InitDialog();  // before the combos report changes: filling them is no choice of the operator
  ConnectControls();
}

CFWUpdatePage::~CFWUpdatePage() {
  // A worker still waiting on this window gives up instead of blocking the join.
  m_closing = true;
  m_logic.JoinBurn();
}

template <typename Fn>
auto CFWUpdatePage::OnGui(Fn fn) {
  return CallOnGuiThread(this, m_closing, std::move(fn));
}

// The burn goes on without waiting for the window to show its progress: a
// round trip to the window for each step would add its wake-ups to every
// burn. Posted in order with the waited-for calls, and dropped with the page.
template <typename Fn>
void CFWUpdatePage::LaterOnGui(Fn fn) {
  if (QThread::currentThread() == thread())
    fn();
  else
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CFWUpdatePage::InitDialog() {
  m_ui->IDC_1009->setText(QStringLiteral("500"));
  m_ui->IDC_1007->setText(QStringLiteral("10"));
  m_ui->IDC_1006->setText(QStringLiteral("0"));
  m_ui->IDC_1008->setText(QStringLiteral("32"));

  m_progress->hide();
  m_progress->UseFirmwarePageStyle();
  m_progress->SetPos(0);

  m_ui->IDC_1017->SetImage(nullptr);
  for (const auto& size : qx::kMemorySizes) m_comboMemSize->addItem(QString::fromLatin1(size.label));
  m_comboMemSize->setCurrentIndex(qx::kDefaultMemSizeIndex);
  m_comboBurnType->insertItem(0, QStringLiteral("Main"));
  m_comboBurnType->insertItem(1, QStringLiteral("Backup"));
  m_comboBurnType->setCurrentIndex(0);
  m_comboCrc->insertItem(0, QStringLiteral("CRC8"));
  m_comboCrc->insertItem(1, QStringLiteral("CRC32"));
  m_comboCrc->setCurrentIndex(0);

  m_logic.InitPage();
}

void CFWUpdatePage::ConnectControls() {
  connect(m_ui->IDC_1001, &QPushButton::clicked, this, &CFWUpdatePage::OnBnClickedOpen);
  connect(m_ui->IDC_1003, &QPushButton::clicked, this, &CFWUpdatePage::OnBnClickedBurn);
  connect(m_ui->IDC_1048, &QPushButton::clicked, this, [this] { m_logic.OnBnClickedGetFwVer(); });
  connect(m_ui->IDC_1049, &QPushButton::clicked, this, [this] { m_logic.OnBnClickedGetCrc(); });
  // Only the operator's choices reach the logic: programmatic selections block signals.
  connect(m_comboMemSize, &QComboBox::currentIndexChanged, this,
          [this](int index) {
            m_memSizeFixed = true;
            m_logic.OnCbnSelchangeMemSize(index, m_comboMemSize->currentText().toStdString());
          });
  connect(m_comboBurnType, &QComboBox::currentIndexChanged, this,
          [this](int index) { m_logic.OnCbnSelchangeBurnType(index); });
  connect(m_comboCrc, &QComboBox::currentIndexChanged, this, [this](int index) { m_logic.OnCbnSelchangeCrc(index); });
}

void CFWUpdatePage::OnBnClickedOpen() {
  const QString path =
      AskOpenFileName(this, tr("File"), tr("Hex File(*.hex)|*.hex|Bin Files(*.bin)|*.bin|Text Files(*.txt)|*.txt||"));
  m_logic.OnBnClickedOpen(path.toStdString());
}

void CFWUpdatePage::OnBnClickedBurn() {
  // The logic refuses silently while a burn runs: the page must not mark itself burning then.
  if (m_burnRunning || m_logic.IsBurning()) return;
  m_burnRunning = true;
  emit BurnRunning(true);
  m_logic.OnBnClickedBurn();
}

void CFWUpdatePage::BurnEnded(bool) {
  const auto ended = [this] {
    m_burnRunning = false;
    emit BurnRunning(false);
  };
  if (QThread::currentThread() == thread()) return ended();
  // Not waited for: the worker must be able to end while the window, told of
  // the end, already starts the next burn (which joins it).
  QMetaObject::invokeMethod(this, ended, Qt::QueuedConnection);
}

void CFWUpdatePage::HoldOffDeviceWork(bool held) {
  // Open counts too: its file dialog would hold the other burn inside its pause.
  for (QPushButton* button : {m_ui->IDC_1001, m_ui->IDC_1003, m_ui->IDC_1048, m_ui->IDC_1049})
    button->setEnabled(!held);
}

QString CFWUpdatePage::ProductionFile() const { return m_logic.m_pImage ? FromUtf8(m_logic.imagePath) : QString(); }

qx::FirmwareOptions CFWUpdatePage::ProductionOptions() const {
  qx::FirmwareOptions options;
  if (m_memSizeFixed) options.memIndex = m_logic.m_nMemSizeSel;
  options.crcIndex = m_logic.m_nCrcSel;
  options.backup = m_logic.m_nBurnTypeSel == 1;
  return options;
}

QString CFWUpdatePage::LogText() const { return m_log->toPlainText(); }

void CFWUpdatePage::InsertAtEnd(const QString& text) {
  QTextCursor cursor = m_log->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  m_log->setTextCursor(cursor);
  m_log->ensureCursorVisible();
}

void CFWUpdatePage::ShowPermissionHint(const std::string& hint) {
  if (hint.empty() || m_permissionHintShown) return;
  m_permissionHintShown = true;
  InsertLog(hint);
}

void CFWUpdatePage::AppendLog(const std::string& text) {
  m_sentProgress.Forget();  // the bar goes back to 0 with the line
  OnGui([this, text = LogLines(text)] {
    InsertAtEnd(text);
    m_progress->SetPos(0);
  });
}

void CFWUpdatePage::InsertLog(const std::string& text) {
  OnGui([this, text = LogLines(text)] { InsertAtEnd(text); });
}

void CFWUpdatePage::MessageBox(const std::string& text) {
  OnGui([this, text = FromUtf8(text)] { ShowMessageBox(this, text); });
}

void CFWUpdatePage::SetProgressPos(int pos) {
  if (!m_sentProgress.Changes(pos)) return;
  LaterOnGui([this, pos] { m_progress->SetPos(pos); });
}

void CFWUpdatePage::ShowProgress(bool visible) {
  OnGui([this, visible] { m_progress->setVisible(visible); });
}

void CFWUpdatePage::SetPercentText(const std::string& text) {
  if (!m_sentPercent.Changes(text)) return;
  LaterOnGui([this, text = FromUtf8(text)] { m_ui->IDC_1019->setText(text); });
}

void CFWUpdatePage::EnablePage(bool enabled) {
  OnGui([this, enabled] { setEnabled(enabled); });
}

void CFWUpdatePage::SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>> image) {
  OnGui([this, image = std::move(image)] { m_ui->IDC_1017->SetImage(image); });
}

void CFWUpdatePage::SetPathText(const std::string& path) {
  OnGui([this, path = FromUtf8(path)] { m_ui->IDC_1015->setText(path); });
}

void CFWUpdatePage::SelectMemSize(int index) {
  OnGui([this, index] {
    m_memSizeFixed = false;
    const QSignalBlocker blocker(m_comboMemSize);
    m_comboMemSize->setCurrentIndex(index);
  });
}

std::string CFWUpdatePage::PacketSizeText() {
  return OnGui([this] { return m_ui->IDC_1008->text().toStdString(); });
}

std::string CFWUpdatePage::PacketNumText() {
  return OnGui([this] { return m_ui->IDC_1006->text().toStdString(); });
}

void CFWUpdatePage::SetPacketSizeText(const std::string& text) {
  OnGui([this, text = FromUtf8(text)] { m_ui->IDC_1008->setText(text); });
}

void CFWUpdatePage::DeviceOpened(std::uint16_t chipCode) {
  m_logic.m_wChipCode = chipCode;
  m_logic.OnDeviceOpened();
}
