#include "ProductionPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>

#include "BoardTile.h"
#include "BoardTiles.h"
#include "FWUpdate.h"
#include "JobSummary.h"
#include "Prompts.h"
#include "RecordsTable.h"
#include "UpdateOSD.h"
#include "production/Station.h"
#include "ui_ProductionPage.h"

namespace {


QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The engines' calls, made on their own threads, become queued calls on the
// page's thread; the page outlives every engine (the station joins them first).
class CProductionPage::Events : public qx::IProductionEvents {
 public:
  explicit Events(CProductionPage* page) : m_page(page) {}

  void BoardArrived(const qx::BoardIdentity& board) override {
    Post([board](CProductionPage* page) { page->OnBoardArrived(board); });
  }
  void BoardLeft(const qx::BoardIdentity& board) override {
    Post([board](CProductionPage* page) { page->OnBoardLeft(board); });
  }
  void BoardStarted(const qx::BoardIdentity& board) override {
    Post([board](CProductionPage* page) { page->OnBoardProgress(board, 0); });
  }
  void BoardProgress(const qx::BoardIdentity& board, int percent) override {
    Post([board, percent](CProductionPage* page) { page->OnBoardProgress(board, percent); });
  }
  void BoardLog(const qx::BoardIdentity& board, const std::string& line) override {
    Post([board, line = FromUtf8(line)](CProductionPage* page) { page->OnBoardLog(board, line); });
  }
  void BoardFinished(const qx::BoardIdentity& board, const qx::BoardRecord& record) override {
    Post([board, record](CProductionPage* page) { page->OnBoardFinished(board, record); });
  }

 private:
  template <typename Fn>
  void Post(Fn fn) {
    CProductionPage* page = m_page;
    QMetaObject::invokeMethod(page, [page, fn = std::move(fn)] { fn(page); }, Qt::QueuedConnection);
  }

  CProductionPage* m_page;
};

CProductionPage::CProductionPage(std::shared_ptr<qx::IUsbBackend> backend, CFWUpdatePage& fwPage,
                                 CUpdateOSDPage& osdPage, QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::ProductionPage>()),
      m_backend(std::move(backend)),
      m_fwPage(fwPage),
      m_osdPage(osdPage),
      m_stopPoll(new QTimer(this)),
      m_events(std::make_unique<Events>(this)) {
  m_ui->setupUi(this);
  setAttribute(Qt::WA_StyledBackground);  // the skin paints the page
  m_tiles = m_ui->IDC_1113;
  for (QGroupBox* box : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->lower();
  }
  SetUpRecordsTable(m_ui->IDC_1114);
  m_ui->IDC_1104->setText(DefaultRecordsPath());
  // While stopping, the last burns are watched for their end.
  m_stopPoll->setInterval(50);
  connect(m_stopPoll, &QTimer::timeout, this, &CProductionPage::CheckStopped);
  ConnectControls();
  ShowCounters();
  UpdateControls();
}

CProductionPage::~CProductionPage() {
  // The station waits for its engines; their queued calls die with the page.
  m_station.reset();
}

void CProductionPage::ConnectControls() {
  connect(m_ui->IDC_1105, &QPushButton::clicked, this, &CProductionPage::ChooseRecordsFile);
  connect(m_ui->IDC_1106, &QPushButton::clicked, this, &CProductionPage::OpenRecordsFolder);
  connect(m_ui->IDC_1107, &QPushButton::clicked, this, &CProductionPage::Start);
  connect(m_ui->IDC_1108, &QPushButton::clicked, this, &CProductionPage::RequestStop);
  connect(m_ui->IDC_1103, &QCheckBox::toggled, this, [this] { ShowJobFromDisk(); });
}

QString CProductionPage::DefaultRecordsPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("records.jsonl"));
}

QString CProductionPage::RecordsPath() const {
  const QString text = m_ui->IDC_1104->text().trimmed();
  if (text.isEmpty() || QDir::isAbsolutePath(text)) return text;
  // A bare name lands in the data folder, never in whatever folder the program was started from.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return folder.isEmpty() ? QString() : QDir(folder).filePath(text);
}

void CProductionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!IsRunning()) ShowJobFromDisk();
}

void CProductionPage::SetStartAllowed(bool allowed) {
  m_startAllowed = allowed;
  UpdateControls();
}

void CProductionPage::ShowJobFromDisk() {
  const ProductionJobText text = DescribeJob(m_fwPage.ProductionFile(), m_fwPage.ProductionOptions(),
                                             m_ui->IDC_1103->isChecked());
  m_ui->IDC_1101->setText(text.image);
  m_ui->IDC_1102->setText(text.options);
}

bool CProductionPage::PrepareJob(qx::BurnJob& job) {
  const QString file = m_fwPage.ProductionFile();
  if (file.isEmpty()) {
    ShowMessageBox(this, tr("Open a firmware file on the FW Update page first."));
    return false;
  }
  std::string error;
  job.firmware = qx::ImageSnapshot::Take(file.toStdString(), error);
  if (!job.firmware) {
    ShowMessageBox(this, tr("Cannot start: %1").arg(FromUtf8(error)));
    return false;
  }
  job.options = m_fwPage.ProductionOptions();
  if (m_ui->IDC_1103->isChecked()) {
    job.osd = m_osdPage.ProductionFiles();
    if (std::any_of(job.osd->files.begin(), job.osd->files.end(), [](const std::string& f) { return f.empty(); })) {
      ShowMessageBox(this, tr("Open the three OSD files on the OSD Update page first."));
      return false;
    }
  }
  const QString path = RecordsPath();
  if (path == DefaultRecordsPath()) QDir().mkpath(QFileInfo(path).absolutePath());
  auto records = std::make_unique<qx::RecordLog>();
  if (path.isEmpty() || !records->Open(path.toStdString(), error)) {
    ShowMessageBox(this, tr("Cannot start: %1").arg(path.isEmpty() ? tr("no records file") : FromUtf8(error)));
    return false;
  }
  m_records = std::move(records);
  job.records = m_records.get();
  job.makeClock = m_makeClock;
  const ProductionJobText text = DescribeJob(*job.firmware, job.options, job.osd.has_value());
  m_ui->IDC_1101->setText(text.image);
  m_ui->IDC_1102->setText(text.options);
  return true;
}

void CProductionPage::Start() {
  if (IsRunning() || !m_startAllowed) return;
  qx::BurnJob job;
  if (!PrepareJob(job)) return;
#ifdef SIGXFSZ
  // A records file at its size limit must fail the write, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  m_passed = m_failed = 0;
  ShowCounters();
  m_tiles->Clear();
  m_ui->IDC_1114->setRowCount(0);
  emit ProductionRunning(true);  // the single-board pages give their board up first
  m_station = std::make_unique<qx::Station>(m_backend, std::move(job), *m_events);
  qx::StationOptions options;
  options.installHotplugHandler = false;  // the window keeps it and passes events on
  m_station->StartStation(options);
  UpdateControls();
}

void CProductionPage::OnHotplug(qx::HotplugEvent event, const std::string& path) {
  if (m_station)
    m_station->OnHotplug(event, path);
  else if (event == qx::HotplugEvent::Removal)
    m_tiles->Remove(path);
}

void CProductionPage::RequestStop() {
  if (!m_station || m_stopping) return;
  m_station->Stop();
  m_stopping = true;
  UpdateControls();
  m_stopPoll->start();
  CheckStopped();
}

void CProductionPage::CheckStopped() {
  if (!m_station || !m_station->Finished()) return;
  m_stopPoll->stop();
  // Queued behind the engines' last calls, so every tile has its result first.
  QMetaObject::invokeMethod(this, &CProductionPage::Finish, Qt::QueuedConnection);
}

void CProductionPage::Finish() {
  if (!m_station) return;
  m_station.reset();
  m_records.reset();
  m_stopping = false;
  UpdateControls();
  emit ProductionRunning(false);
}

void CProductionPage::UpdateControls() {
  const bool running = IsRunning();
  m_ui->IDC_1107->setEnabled(!running && m_startAllowed);
  m_ui->IDC_1108->setEnabled(running && !m_stopping);
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->IDC_1103, m_ui->IDC_1104, m_ui->IDC_1105})
    w->setEnabled(!running);
  m_ui->IDC_1112->setText(m_stopping ? tr("Stopping: finishing the running burns")
                          : running  ? tr("Running: plug in boards")
                                     : tr("Stopped"));
}

void CProductionPage::ShowCounters() {
  m_ui->IDC_1109->setText(QString::number(m_passed));
  m_ui->IDC_1110->setText(QString::number(m_failed));
  m_ui->IDC_1111->setText(QString::number(m_passed + m_failed));
}

void CProductionPage::ChooseRecordsFile() {
  const QString path = AskSaveFileName(this, tr("Records"), tr("JSON Lines(*.jsonl)|*.jsonl||"));
  if (!path.isEmpty()) m_ui->IDC_1104->setText(path);
}

void CProductionPage::OpenRecordsFolder() {
  const QString path = RecordsPath();
  const QString folder = QFileInfo(path).absolutePath();
  if (path == DefaultRecordsPath()) QDir().mkpath(folder);
  if (path.isEmpty() || !OpenUrl(QUrl::fromLocalFile(folder)))
    ShowMessageBox(this, tr("Cannot open the folder %1").arg(folder));
}

void CProductionPage::OnBoardArrived(const qx::BoardIdentity& board) { m_tiles->Add(board)->SetWaiting(); }

void CProductionPage::OnBoardLeft(const qx::BoardIdentity& board) { m_tiles->Remove(board.path); }

void CProductionPage::OnBoardProgress(const qx::BoardIdentity& board, int percent) {
  if (CBoardTile* tile = m_tiles->Tile(board.path)) tile->SetBurning(percent);
}

void CProductionPage::OnBoardLog(const qx::BoardIdentity& board, const QString& line) {
  if (CBoardTile* tile = m_tiles->Tile(board.path)) tile->SetLogLine(line);
}

void CProductionPage::OnBoardFinished(const qx::BoardIdentity& board, const qx::BoardRecord& record) {
  ++(record.passed ? m_passed : m_failed);
  ShowCounters();
  AddRecordRow(m_ui->IDC_1114, record);
  CBoardTile* tile = m_tiles->Tile(board.path);
  if (!tile) return;  // unplugged during its burn
  if (record.passed)
    tile->SetPassed();
  else
    tile->SetFailed(FromUtf8(record.reason));
}
