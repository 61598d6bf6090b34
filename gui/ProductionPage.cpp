/*
 * Runs a job on the boards and shows its progress, on the window's thread. Start has PrepareRun
 * build the run and lends it to m_dbPanel, whose DatabaseReady leads to StartRun; there m_run is
 * set and the station started. The engines' reports come through Events as queued calls and change
 * the tiles, counters, chart and records. RequestStop, CheckStopped and Finish hand the run back
 * to the panel, whose RunEnded leads to OnRunEnded. UpdateControls derives what can be clicked
 * from the shared state, such as m_job, m_jobRefused, m_operator and m_stopping, so it must be
 * called after these change.
 */
#include "ProductionPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>

#include "BoardTile.h"
#include "BoardTiles.h"
#include "JobSummary.h"
#include "LineWindow.h"
#include "Prompts.h"
#include "RecordsDbPanel.h"
#include "RecordsTable.h"
#include "RememberedPaths.h"
#include "production/FailureKind.h"
#include "usb/BoardLocation.h"
#include "ShiftChart.h"
#include "StationNameField.h"
#include "production/ProductionRun.h"
#include "ui_ProductionPage.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The engines' calls, made on their own threads, become queued calls on the
// page's thread; the page outlives every engine (the station joins them first).
class CProductionPage::Events : public qx::IProductionRunEvents {
 public:
  explicit Events(CProductionPage* page) : m_page(page) {}

  void BoardArrived(const qx::BoardIdentity& board) override {
    // The identity is captured by value, as are the payloads below: the call runs later, when the
    // engine's reference may no longer be valid.
    Post([board](CProductionPage* page) { page->OnBoardArrived(board); });
  }
  void BoardLeft(const qx::BoardIdentity& board) override {
    Post([board](CProductionPage* page) { page->OnBoardLeft(board); });
  }
  void BoardStarted(const qx::BoardIdentity& board) override {
    // A start has no handler of its own: it is shown as progress 0, which turns the waiting tile
    // into a burning one.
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
  void BoardHeld(const qx::BoardIdentity& board, const std::string& why) override {
    Post([board, why = FromUtf8(why)](CProductionPage* page) { page->OnBoardHeld(board, why); });
  }
  void DatabaseChanged(const qx::ForwarderStatus& status, bool stateChanged) override {
    Post([status, stateChanged](CProductionPage* page) { page->OnDatabaseChanged(status, stateChanged); });
  }
  void RunNote(const std::string& text) override {
    Post([text = FromUtf8(text)](CProductionPage* page) { page->OnRunNote(text); });
  }

 private:
  // Queues fn for the page's thread, even if the caller is already on it, so calls posted from one
  // thread run in the order they were made. The page is both the argument and the context object,
  // so Qt drops calls still queued when the page is destroyed. The pointer is copied to a local so
  // that the closure does not depend on this object.
  template <typename Fn>
  void Post(Fn fn) {
    CProductionPage* page = m_page;
    QMetaObject::invokeMethod(page, [page, fn = std::move(fn)] { fn(page); }, Qt::QueuedConnection);
  }

  CProductionPage* m_page;
};

CProductionPage::CProductionPage(std::shared_ptr<qx::IUsbBackend> backend, QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::ProductionPage>()),
      m_backend(std::move(backend)),
      m_stopPoll(new QTimer(this)),
      m_chartTick(new QTimer(this)),
      m_events(std::make_unique<Events>(this)) {
  m_ui->setupUi(this);
  setAttribute(Qt::WA_StyledBackground);  // the skin paints the page
  m_tiles = m_ui->boardTiles;
  m_chart = m_ui->shiftChart;
  SetUpRecordsTable(m_ui->recordsTable);
  // A few lines of the run's notes under the records; a long run keeps its latest.
  const int noteLines = 4;
  m_ui->runNotes->setMaximumBlockCount(500);
  // Room for the text lines, a horizontal scroll bar, both frame edges and 8 pixels to spare. With
  // a line spacing of 16, a bar of 14 and a frame of 1 that is 64 + 14 + 2 + 8 = 88 pixels.
  m_ui->runNotes->setMaximumHeight(m_ui->runNotes->fontMetrics().lineSpacing() * noteLines +
                                   m_ui->runNotes->horizontalScrollBar()->sizeHint().height() +
                                   2 * m_ui->runNotes->frameWidth() + 8);
  // The records database's row takes the top of the records box.
  m_dbPanel = new CRecordsDbPanel(this);
  m_dbPanel->setObjectName(QStringLiteral("recordsDbPanel"));
  // The whole line, as the database of that row knows it, at the row's end.
  auto* lineButton = new QPushButton(tr("Line..."), this);
  lineButton->setObjectName(QStringLiteral("lineButton"));
  // The address is read at the click, so the window gets what the panel holds then, not what it
  // held when the page was built.
  connect(lineButton, &QPushButton::clicked, this, [this] { OpenLineWindow(this, m_dbPanel->Url()); });
  auto* dbRow = new QHBoxLayout;
  dbRow->addWidget(m_dbPanel, 1);
  m_stationName = new CStationNameField(this);  // this station's row in the line view
  dbRow->addWidget(m_stationName);
  dbRow->addWidget(lineButton);
  m_ui->recordsLayout->insertLayout(0, dbRow);
  const QString remembered = RememberedPath(kRecordsPathKey);
  m_ui->recordsPathEdit->setText(remembered.isEmpty() ? DefaultRecordsPath() : remembered);
  // While stopping, the last burns are watched for their end.
  m_stopPoll->setInterval(50);
  connect(m_stopPoll, &QTimer::timeout, this, &CProductionPage::CheckStopped);
  m_chartTick->setInterval(10000);
  connect(m_chartTick, &QTimer::timeout, this, &CProductionPage::UpdateChart);
  // Operator mode: a refused job is said where the job's header stands, over it.
  m_refusal = new QLabel(this);
  m_refusal->setObjectName(QStringLiteral("jobRefusal"));
  m_refusal->setWordWrap(true);
  m_refusal->setTextFormat(Qt::PlainText);
  m_checkJob = new QPushButton(tr("Check the files again"), this);
  m_checkJob->setObjectName(QStringLiteral("checkJobButton"));
  // Laid over the job's rows, which stay where they are beneath it.
  m_ui->jobLayout->addWidget(m_refusal, 0, 0, 4, 5);
  // Rows 1 and 2 of column 5, just beside the label, which spans rows 0 to 3 and columns 0 to 4.
  m_ui->jobLayout->addWidget(m_checkJob, 1, 5, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  m_refusal->hide();
  m_checkJob->hide();
  // These calls come last because they use the panel, the station name field, the tiles and the
  // button created above; moved up, they would read pointers not yet set.
  ConnectControls();
  ShowCounters();
  UpdateControls();
  ShowPresentBoards();
}

CProductionPage::~CProductionPage() {
  // The run waits for its engines; their queued calls die with the page.
  m_dbPanel->FinishWork();
  m_run.reset();
}

void CProductionPage::ConnectControls() {
  connect(m_ui->chooseRecordsButton, &QPushButton::clicked, this, &CProductionPage::ChooseRecordsFile);
  connect(m_ui->openRecordsFolderButton, &QPushButton::clicked, this, &CProductionPage::OpenRecordsFolder);
  connect(m_ui->startButton, &QPushButton::clicked, this, &CProductionPage::Start);
  connect(m_ui->stopButton, &QPushButton::clicked, this, &CProductionPage::RequestStop);
  // The lambda drops the signal's bool: ShowJobFromDisk reads the box itself.
  connect(m_ui->alsoOsdCheck, &QCheckBox::toggled, this, [this] { ShowJobFromDisk(); });
  connect(m_ui->openJobButton, &QPushButton::clicked, this, &CProductionPage::AskOpenJob);
  connect(m_ui->operatorModeCheck, &QCheckBox::toggled, this, &CProductionPage::UpdateControls);
  connect(m_ui->saveJobButton, &QPushButton::clicked, this, &CProductionPage::SaveJob);
  connect(m_ui->usePagesButton, &QPushButton::clicked, this, &CProductionPage::UsePages);
  // Passing false does not leave operator mode, since OpenJob only ever adds it. The same path is
  // loaded and its files checked afresh, so a corrected file lifts the refusal.
  connect(m_checkJob, &QPushButton::clicked, this, [this] { OpenJob(m_jobPath, false); });
  connect(m_dbPanel, &CRecordsDbPanel::DatabaseReady, this, &CProductionPage::StartRun);
  connect(m_dbPanel, &CRecordsDbPanel::RunEnded, this, &CProductionPage::OnRunEnded);
  connect(m_tiles, &CBoardTiles::ReburnAsked, this, [this](const std::string& path) {
    // A tile can outlive its run or be there before one, and then the request has nobody to go to
    // and is dropped.
    if (m_run) m_run->AllowReburn(path);
  });
}

QString CProductionPage::DefaultRecordsPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("records.jsonl"));
}

// The path the records go to, or empty when there is none, which PrepareRun refuses. An absolute
// path is kept as typed, while "shift.jsonl" becomes that name inside the application's data
// folder.
QString CProductionPage::RecordsPath() const {
  const QString text = m_ui->recordsPathEdit->text().trimmed();
  if (text.isEmpty() || QDir::isAbsolutePath(text)) return text;
  // A bare name lands in the data folder, never in whatever folder the program was started from.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return folder.isEmpty() ? QString() : QDir(folder).filePath(text);
}

void CProductionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The other pages' settings may have changed while this one was hidden, so the job's texts are
  // made again. During a run they stay as StartRun set them, describing what is being burnt.
  if (!IsRunning()) ShowJobFromDisk();
  ShowPresentBoards();
}

void CProductionPage::SetStartAllowed(bool allowed) {
  m_startAllowed = allowed;
  UpdateControls();
}

// Without a source the settings are default ones, whose empty firmware file makes JobFromPages
// answer with its request to open one.
PagesSettings CProductionPage::PagesNow() const { return m_pagesSource ? m_pagesSource() : PagesSettings{}; }

void CProductionPage::ShowJobFromDisk() {
  // An opened job decides whether OSD is burnt; the check box decides only while the pages'
  // settings are used.
  const bool osd = m_job ? m_job->osd.has_value() : m_ui->alsoOsdCheck->isChecked();
  const QString firmware = m_job ? QString::fromStdString(qx::JobFilePath(*m_job, m_job->firmware.file))
                                 : PagesNow().firmwareFile;
  const ProductionJobText text = DescribeJob(firmware, m_job ? m_job->options : PagesNow().options, osd);
  m_ui->jobNameLabel->setText(m_job ? tr("%1 (%2)").arg(QString::fromStdString(m_job->name),
                                                    QFileInfo(QString::fromStdString(m_job->path)).fileName())
                                : tr("the pages' settings (not saved)"));
  m_ui->imageLabel->setText(text.image);
  m_ui->optionsLabel->setText(text.options);
  if (m_job) {
    // toggled is connected to this very method, so setting the box unblocked would enter it a
    // second time from within.
    const QSignalBlocker blocker(m_ui->alsoOsdCheck);
    m_ui->alsoOsdCheck->setChecked(osd);
  }
  // A job that names its records file overrides the field. UpdateControls locks the field for such
  // a job, so what it shows and what PrepareRun uses stay the same.
  if (m_job && !m_job->records.empty()) m_ui->recordsPathEdit->setText(QString::fromStdString(qx::JobRecordsPath(*m_job)));
  m_dbPanel->SetJobUrl(m_job ? m_job->database : std::string());
}

// The opened job, or the pages' settings made into one.
std::optional<qx::JobFile> CProductionPage::CurrentJob() {
  if (m_job) return m_job;
  QString error;
  // The empty folder asks for full paths, as this job is run directly and has no file for relative
  // names to start from.
  auto job = JobFromPages(PagesNow(), m_ui->alsoOsdCheck->isChecked(), QString(), error);
  if (!job) ShowMessageBox(this, error);
  return job;
}

// A job file whose files changed since it was checked is refused as when it was opened.
bool CProductionPage::RefuseChangedJob(const qx::JobFile& job) {
  const auto mismatches = qx::CheckJobFiles(job);
  if (mismatches.empty()) return false;
  // Several files may differ, but the first problem alone is told; one is enough to refuse the
  // job.
  RefuseJob(job, mismatches.front().problem);
  return true;
}

void CProductionPage::RefuseJob(const qx::JobFile& job, const std::string& problem) {
  // The flag keeps Start disabled until a job is opened without a refusal, a job is saved, or the
  // pages' settings are chosen. The job itself stays in m_job, so its header can still be shown.
  m_jobRefused = true;
  SayRefused(tr("The job %1 is refused: %2").arg(QString::fromStdString(job.path), FromUtf8(problem)));
  UpdateControls();
}

void CProductionPage::SayRefused(const QString& text) {
  // Kept outside operator mode too, because OpenJob calls ShowRefusal afterwards and that builds
  // its label from this text.
  m_refusalText = text;
  if (m_operator)
    ShowRefusal();
  else
    ShowMessageBox(this, text);
}

void CProductionPage::ShowRefusal() {
  // Both conditions are needed: outside operator mode the refusal was said in a box, and once a
  // job is accepted the old text must not stay on show. Calling this again with the state
  // unchanged does no harm.
  const bool shown = m_operator && m_jobRefused;
  m_refusal->setText(m_refusalText + QStringLiteral("\n") + QString::fromStdString(qx::ActionText("call_engineer")));
  m_refusal->setVisible(shown);
  m_checkJob->setVisible(shown);
  // The check box shares the button's column and would show through beside it.
  m_ui->alsoOsdCheck->setVisible(!shown);
  if (shown) {
    m_refusal->raise();
    m_checkJob->raise();
  }
}

void CProductionPage::ShowPresentBoards() {
  if (IsRunning()) return;
  for (const qx::BoardIdentity& board : qx::PresentBoards(m_backend)) {
    // The two branches make a temporary copy, which the reference keeps alive to the end of this
    // pass of the loop. With no job, or one that names no ports, the list is empty and any board
    // is wanted.
    const auto& ports = m_job ? m_job->ports : std::vector<std::string>{};
    const bool wanted = ports.empty() || std::any_of(ports.begin(), ports.end(), [&](const std::string& port) {
                          return qx::SamePlace(port, board.location);
                        });
    CBoardTile* tile = m_tiles->Tile(board.path);
    // A tile that already shows something, such as the result of the last run, is left alone;
    // adding the board again is for a missing or empty tile.
    if (wanted && (!tile || tile->GetState() == CBoardTile::State::Empty)) m_tiles->Add(board);
  }
}

// Builds a run that is ready for the database connect, or tells the user why not and returns null.
// Nothing is burnt here, and m_run stays unset until StartRun.
std::unique_ptr<qx::ProductionRun> CProductionPage::PrepareRun() {
  const auto current = CurrentJob();
  if (!current) return nullptr;
  const QString path = current->records.empty() ? RecordsPath() : QString::fromStdString(qx::JobRecordsPath(*current));
  if (path.isEmpty()) {
    ShowMessageBox(this, tr("Cannot start: %1").arg(tr("no records file")));
    return nullptr;
  }
  // Only the default folder is created on demand. A folder the user or the job names is not made
  // here.
  if (path == DefaultRecordsPath()) QDir().mkpath(QFileInfo(path).absolutePath());
  qx::ProductionRequest request;
  request.job = *current;
  request.records = path.toStdString();
  request.database = m_dbPanel->Url().toStdString();
  request.makeClock = m_makeClock;
  request.databaseDrain = std::chrono::seconds(5);
  request.stationName = m_stationName->Name();
  auto run = std::make_unique<qx::ProductionRun>(m_backend, *m_events);
  std::string error;
  if (!run->Prepare(request, error)) {
    // Files that no longer match refuse the job itself, so Start stays disabled until it is
    // checked again. Other failures, such as an unusable setting, are told once and Start may be
    // tried again.
    if (!run->Mismatches().empty())
      RefuseJob(*current, run->Mismatches().front().problem);
    else
      ShowMessageBox(this, tr("Cannot start: %1").arg(FromUtf8(error)));
    // The refused run is destroyed on another thread to keep the window responsive. The future
    // must be stored: one from std::async waits in its destructor, so dropping it here would block
    // at once. A second refusal waits at this assignment for the first to end.
    m_refusedRun = std::async(std::launch::async, [run = std::move(run)]() mutable { run.reset(); });
    return nullptr;
  }
  QString urlError;
  if (!m_dbPanel->CheckUrl(urlError)) {
    ShowMessageBox(this, tr("Cannot start: %1").arg(urlError));
    return nullptr;
  }
  if (run->DatabaseUrl().empty()) m_dbPanel->ShowNoDatabase();
  return run;
}

bool CProductionPage::OpenJob(const QString& path, bool operatorMode) {
  // Taken before m_operator changes below, since the layout change and the signal belong to the
  // first entry alone. Later jobs opened in operator mode find it false.
  const bool entering = operatorMode && !m_operator;
  // Operator mode takes the single-board connection away: never from under a
  // burn on the firmware or OSD page.
  if (entering && !m_startAllowed) {
    ShowMessageBox(this, tr("A burn is running on the firmware or OSD page: open the job in operator mode once it has ended."));
    return false;
  }
  // Locked to the job from here: a refusal is said on the page, not in a box.
  m_operator = m_operator || operatorMode;
  // Set before the load, so that "Check the files again" has a path to retry even when the file
  // could not be read.
  m_jobPath = path;
  std::string error;
  auto job = qx::LoadJobFile(path.toStdString(), error);
  // A failed load also drops the job opened before, so no earlier job can be started under the new
  // refusal.
  m_job = job;
  m_jobRefused = !job;
  if (!job)
    SayRefused(tr("The job %1 is refused: %2").arg(path, FromUtf8(error)));
  else
    RefuseChangedJob(*job);
  if (entering) EnterOperatorMode();
  // A job that loaded but whose files differ is shown and remembered as well; one that did not
  // load has nothing to show, and the remembered path stays.
  if (m_job) {
    ShowJobFromDisk();
    RememberPath(kJobPathKey, QFileInfo(path).absoluteFilePath());
  }
  ShowRefusal();
  ShowPresentBoards();
  UpdateControls();
  return !m_jobRefused;
}

void CProductionPage::AskOpenJob() {
  const QString path = AskOpenFileName(this, tr("Job"), tr("Job Files(*.qxjob)|*.qxjob||"));
  if (!path.isEmpty()) OpenJob(path, m_ui->operatorModeCheck->isChecked());
}

void CProductionPage::SaveJob() {
  QString path = AskSaveFileName(this, tr("Job"), tr("Job Files(*.qxjob)|*.qxjob||"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QString::fromLatin1(qx::kJobExtension))) path += QString::fromLatin1(qx::kJobExtension);
  QString problem;
  auto job = JobFromPages(PagesNow(), m_ui->alsoOsdCheck->isChecked(), QFileInfo(path).absolutePath(), problem);
  std::string error;
  if (job) {
    // The job takes the file's name without its last suffix: "board.v2.qxjob" gives "board.v2".
    job->name = QFileInfo(path).completeBaseName().toStdString();
    // Read back as a station would read it: what cannot be loaded is not kept.
    if (qx::SaveJobFile(*job, path.toStdString(), error) && !qx::LoadJobFile(path.toStdString(), error)) QFile::remove(path);
    // Failures of the save and of the reading back arrive in the same string and join the text
    // JobFromPages may have left, so one test below covers all three.
    if (!error.empty()) problem = FromUtf8(error);
  }
  if (!problem.isEmpty()) {
    ShowMessageBox(this, tr("The job is not saved: %1").arg(problem));
    return;
  }
  // The saved job becomes the opened one: from here the page runs the file's settings, and later
  // changes on the other pages no longer reach it.
  m_job = job;
  m_jobRefused = false;
  ShowJobFromDisk();
  UpdateControls();
}

void CProductionPage::UsePages() {
  m_job.reset();
  m_jobRefused = false;
  ShowJobFromDisk();
  UpdateControls();
}

void CProductionPage::EnterOperatorMode() {
  m_operator = true;
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->openJobButton, m_ui->saveJobButton, m_ui->operatorModeCheck, m_ui->usePagesButton})
    w->hide();
  // The job's name and image, large enough to read from where the boards are plugged in.
  QFont large = font();
  // QFontInfo gives the size in pixels even for a font set in points, where QFont itself would
  // answer -1. Multiplying first keeps the half in whole numbers: 16 gives 24, and 13 gives 39 / 2
  // = 19.
  large.setPixelSize(QFontInfo(large).pixelSize() * 3 / 2);
  large.setBold(true);
  m_ui->jobNameLabel->setFont(large);
  QFont bold = font();
  bold.setBold(true);
  m_ui->imageLabel->setFont(bold);
  UpdateControls();
  emit OperatorModeEntered();
}

void CProductionPage::UpdateChart() {
  // The end of the span is the present moment, so the figures change with time alone; that is why
  // a timer calls this as well as each finished board.
  m_chart->SetFigures(qx::FiguresOfRecords(m_shiftRecords, m_shiftStart, std::chrono::system_clock::now()));
}

// m_run is empty while the panel holds the run for its connect and again for its drain, so the
// panel's state has to be asked too. Without it Start could be pressed twice.
bool CProductionPage::IsRunning() const { return m_run || m_dbPanel->Busy(); }

void CProductionPage::Start() {
  // Checked here as well as on the button, because Start is public and can be called without a
  // click.
  if (IsRunning() || !m_startAllowed || m_jobRefused) return;
  // The notes are the run's: those of the last run go.
  m_ui->runNotes->clear();
  m_ui->runNotes->hide();
  auto run = PrepareRun();
  if (!run) return;
  m_dbPanel->Connect(std::move(run));  // StartRun follows
  UpdateControls();
}

void CProductionPage::StartRun(bool connected, const QString& error) {
  // Takes the run back from the panel in every case, so the early returns below destroy it or pass
  // it on explicitly.
  auto run = m_dbPanel->TakeRun();
  if (m_stopping) {
    // Stopped during the connect: no board is touched, and a connect that
    // succeeded all the same ends as any run does.
    if (connected) return m_dbPanel->EndRun(std::move(run));
    m_stopping = false;
    run.reset();
    return UpdateControls();
  }
  if (!connected) {
    ShowMessageBox(this, tr("Cannot start: %1").arg(error));
    return UpdateControls();
  }
  // What was typed is remembered only once a connect has succeeded, so a mistyped address does not
  // replace the last good one.
  if (!run->DatabaseUrl().empty()) m_dbPanel->RememberUrl();
  m_stationName->Remember();
  RememberPath(kRecordsPathKey, m_ui->recordsPathEdit->text().trimmed());
  // Described from the run's own loaded job rather than from the disk, so the page shows what will
  // be burnt even if a file has changed since.
  const ProductionJobText text = DescribeJob(*run->Job().firmware, run->Job().options, run->Job().osd.has_value());
  m_ui->imageLabel->setText(text.image);
  m_ui->optionsLabel->setText(text.options);
#ifdef SIGXFSZ
  // A records file at its size limit must fail the write, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  m_passed = m_failed = 0;
  m_shiftRecords.clear();
  m_shiftStart = std::chrono::system_clock::now();
  UpdateChart();
  m_chartTick->start();
  ShowCounters();
  m_ui->recordsTable->setRowCount(0);
  // Noted so that OnRunEnded says false only after true was said: a run stopped during its connect
  // never gets here.
  m_announced = true;
  emit ProductionRunning(true);  // the single-board pages give their board up first
  m_run = std::move(run);
  qx::StationOptions options;
  options.installHotplugHandler = false;  // the window keeps it and passes events on
  // The record is shared with the run, not copied, and belongs to the page, so it carries over
  // into the next run.
  options.seated = m_seated;  // a board that passed and stays seated is not burnt again
  m_run->StartStation(options);
  UpdateControls();
}

void CProductionPage::OnHotplug(qx::HotplugEvent event, const std::string& path) {
  // A running station gets the event and reports back through Events. Otherwise the page acts
  // itself: a removal clears the tile and forgets the pass, so the board plugged in again counts
  // as new, and an arrival has the present boards looked up.
  if (m_run) {
    m_run->OnHotplug(event, path);
  } else if (event == qx::HotplugEvent::Removal) {
    m_tiles->Remove(path);
    m_seated->Unplugged(path);
  } else {
    ShowPresentBoards();
  }
}

void CProductionPage::RequestStop() {
  if (m_stopping) return;
  if (!m_run && m_dbPanel->Connecting()) {
    m_stopping = true;
    m_dbPanel->CancelConnect();  // StartRun follows, and starts nothing
    return UpdateControls();
  }
  if (!m_run) return;
  // This does not wait for the burns: they go on, and the timer asks every 50 ms whether they have
  // ended. The direct call to CheckStopped spares that wait when nothing is burning.
  m_run->Stop();
  m_stopping = true;
  UpdateControls();
  m_stopPoll->start();
  CheckStopped();
}

void CProductionPage::CheckStopped() {
  if (!m_run || !m_run->Finished()) return;
  // Stopped before Finish is queued, or further ticks would queue it again while the first waits
  // its turn.
  m_stopPoll->stop();
  // Queued behind the engines' last calls, so every tile has its result first.
  QMetaObject::invokeMethod(this, &CProductionPage::Finish, Qt::QueuedConnection);
}

void CProductionPage::Finish() {
  // Moving the run out leaves m_run null, so a further call does nothing and later plug events are
  // handled by the page itself.
  if (m_run) m_dbPanel->EndRun(std::move(m_run));  // OnRunEnded follows
}

void CProductionPage::OnRunEnded() {
  m_stopping = false;
  m_chartTick->stop();
  // One last update after the timer has stopped, so the chart stands at the run's end.
  UpdateChart();
  UpdateControls();
  if (m_announced) emit ProductionRunning(false);
  m_announced = false;
}

void CProductionPage::UpdateControls() {
  const bool running = IsRunning();
  const bool editable = !running && !m_operator;
  m_ui->startButton->setEnabled(!running && m_startAllowed && !m_jobRefused);
  m_ui->stopButton->setEnabled((m_run || m_dbPanel->Connecting()) && !m_stopping);
  m_ui->alsoOsdCheck->setEnabled(editable && !m_job);
  const bool recordsFixed = m_job && !m_job->records.empty();
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->recordsPathEdit, m_ui->chooseRecordsButton}) w->setEnabled(editable && !recordsFixed);
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->saveJobButton, m_ui->operatorModeCheck}) w->setEnabled(editable);
  // With the operator box ticked, opening is barred while a single-board page burns, as OpenJob
  // would refuse it. Without the tick a job may be opened at such a time.
  m_ui->openJobButton->setEnabled(editable && (m_startAllowed || !m_ui->operatorModeCheck->isChecked()));
  // Offered after a refusal too: a job that failed to load leaves m_job empty, and this is a way
  // back to the pages' settings.
  m_ui->usePagesButton->setEnabled(editable && (m_job || m_jobRefused));
  m_dbPanel->SetEditable(editable);
  m_stationName->SetEditable(editable);
  // The first case is a stop during the connect, when m_run is not yet set; with m_run set, the
  // stop is waiting for burns.
  m_ui->runStateLabel->setText(m_stopping && !m_run ? tr("Stopping: giving up the database's connect")
                          : m_stopping ? tr("Stopping: finishing the running burns")
                          : running  ? tr("Running: plug in boards")
                                     : tr("Stopped"));
}

void CProductionPage::ShowCounters() {
  m_ui->passedCount->setText(QString::number(m_passed));
  m_ui->failedCount->setText(QString::number(m_failed));
  // The total is derived, not counted: 7 passed and 2 failed show 9.
  m_ui->totalCount->setText(QString::number(m_passed + m_failed));
  emit CountsChanged(m_passed, m_failed);
}

void CProductionPage::ChooseRecordsFile() {
  const QString path = AskSaveFileName(this, tr("Records"), tr("JSON Lines(*.jsonl)|*.jsonl||"));
  if (!path.isEmpty()) m_ui->recordsPathEdit->setText(path);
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
  // The board may have been unplugged while this call was queued; its tile is then gone and the
  // progress is dropped.
  if (CBoardTile* tile = m_tiles->Tile(board.path)) tile->SetBurning(percent);
}

void CProductionPage::OnBoardLog(const qx::BoardIdentity& board, const QString& line) {
  if (CBoardTile* tile = m_tiles->Tile(board.path)) tile->SetLogLine(line);
}

void CProductionPage::OnBoardFinished(const qx::BoardIdentity& board, const qx::BoardRecord& record) {
  // Counted and recorded before the tile is looked up, so a board pulled out during its burn still
  // appears in the counters, the chart and the table. The conditional picks the counter itself, so
  // the increment changes that member.
  ++(record.passed ? m_passed : m_failed);
  ShowCounters();
  m_shiftRecords.push_back(record);
  UpdateChart();
  AddRecordRow(m_ui->recordsTable, record);
  CBoardTile* tile = m_tiles->Tile(board.path);
  if (!tile) return;  // unplugged during its burn
  tile->SetResult(record);
}

void CProductionPage::OnRunNote(const QString& text) {
  m_ui->runNotes->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
  // Start hides the notes, so a run without any takes no room for them; the first note brings them
  // back.
  m_ui->runNotes->show();
}

void CProductionPage::OnDatabaseChanged(const qx::ForwarderStatus& status, bool stateChanged) {
  m_dbPanel->Show(status);
  // A state that holds records back is also a line of the log, with the server's words.
  if (stateChanged && qx::DbStateHoldsRecords(status.state) && !status.message.empty())
    OnRunNote(tr("Records database %1: %2").arg(CRecordsDbPanel::StateName(status.state), FromUtf8(status.message)));
}

void CProductionPage::OnBoardHeld(const qx::BoardIdentity& board, const QString& why) {
  // Uses the tile Add returns rather than looking one up, so the reason has somewhere to be shown.
  m_tiles->Add(board)->SetHeld(why);
}
