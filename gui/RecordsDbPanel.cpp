/*
 * Passes the production run between the window's thread and one worker thread, and chooses between
 * the typed URL and the job's. Connect takes the run and lends the worker a bare pointer; the
 * worker's result comes back as a queued call that clears the flags and emits DatabaseReady, after
 * which TakeRun may hand the run out. EndRun takes it again and destroys it once End has returned.
 * The flags change on the window's thread alone, so they need no lock.
 */
#include "RecordsDbPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include "production/ProductionRun.h"
#include "records/RecordForwarder.h"

namespace {

const QString kUrlKey = QStringLiteral("records/database");

// A state that holds no records reads as connected, so the line names another state only while
// DbStateHoldsRecords is true for it.
QString StateLine(const qx::ForwarderStatus& status) {
  const bool away = qx::DbStateHoldsRecords(status.state);
  return CRecordsDbPanel::tr("Database %1, %2 waiting")
      .arg(CRecordsDbPanel::StateName(away ? status.state : qx::DbState::Connected))
      .arg(status.pending);
}

}  // namespace

CRecordsDbPanel::CRecordsDbPanel(QWidget* parent)
    : QWidget(parent), m_url(new QLineEdit(this)), m_state(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(tr("Database:"), this));
  layout->addWidget(m_url, 1);
  layout->addWidget(m_state);
  m_url->setPlaceholderText(QStringLiteral("postgresql://station@db-host/production (password in ~/.pgpass)"));
  m_url->setText(QSettings().value(kUrlKey).toString());
  m_state->setText(tr("No database"));
}

// With a job's URL set, the field may show only a label without the password, so the URL must come
// from m_jobUrl.
QString CRecordsDbPanel::Url() const {
  return m_jobUrl.empty() ? m_url->text().trimmed() : QString::fromStdString(m_jobUrl);
}

void CRecordsDbPanel::SetUrl(const QString& url) {
  if (m_jobUrl.empty())
    m_url->setText(url);
  else
    m_typedUrl = url;
}

void CRecordsDbPanel::SetJobUrl(const std::string& url) {
  if (url == m_jobUrl) return;
  // Saved only on the step from no job to a job. From one job to the next the field shows the
  // first job's URL, which would overwrite the typed one.
  if (m_jobUrl.empty()) m_typedUrl = m_url->text();
  m_jobUrl = url;
  // The job's URL is shown, its password never.
  m_url->setText(url.empty()                         ? m_typedUrl
                 : qx::RecordsDbUrlHasPassword(url) ? QString::fromStdString(qx::RecordsDbLabel(url))
                                                    : QString::fromStdString(url));
  // Whether the field is enabled also depends on m_jobUrl, which has just changed.
  SetEditable(m_editable);
}

// A job's URL may hold a password, since RememberUrl never writes it to the settings.
bool CRecordsDbPanel::CheckUrl(QString& error) const {
  if (!m_jobUrl.empty() || !qx::RecordsDbUrlHasPassword(Url().toStdString())) return true;
  error = tr("The database URL must not hold a password: keep it in ~/.pgpass or a service file.");
  return false;
}

void CRecordsDbPanel::RememberUrl() {
  if (m_jobUrl.empty()) QSettings().setValue(kUrlKey, Url());
}

void CRecordsDbPanel::SetEditable(bool editable) {
  m_editable = editable;
  m_url->setEnabled(editable && m_jobUrl.empty());
}

QString CRecordsDbPanel::StateName(qx::DbState state) {
  switch (state) {
    case qx::DbState::Connected: return tr("connected");
    case qx::DbState::Unreachable: return tr("unreachable");
    case qx::DbState::Refused: return tr("refused");
    case qx::DbState::CaughtUp: return tr("caught up");
    case qx::DbState::Waiting: return tr("waiting");
  }
  return QString::fromLatin1(qx::DbStateName(state));
}

QString CRecordsDbPanel::StateText() const { return m_state->text(); }

void CRecordsDbPanel::ShowNoDatabase() {
  m_state->setText(tr("No database"));
  m_state->setToolTip(QString());
}

void CRecordsDbPanel::Show(const qx::ForwarderStatus& status) {
  m_state->setText(StateLine(status));
  m_state->setToolTip(QString::fromStdString(status.message));
}

CRecordsDbPanel::~CRecordsDbPanel() { FinishWork(); }

// The join comes before the reset because the worker still uses the run through a bare pointer. A
// run that is ending is not cancelled, so this waits for its drain.
void CRecordsDbPanel::FinishWork() {
  // A window closed during the connect does not wait for the server.
  if (m_connecting && m_run) m_run->CancelConnect();
  if (m_worker.joinable()) m_worker.join();
  m_busy = m_connecting = false;
  m_run.reset();
}

void CRecordsDbPanel::StartWork(std::function<void()> work) {
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (m_worker.joinable()) m_worker.join();  // it has posted its end already
  m_busy = true;
  m_worker = std::thread(std::move(work));
}

void CRecordsDbPanel::Connect(std::unique_ptr<qx::ProductionRun> run) {
  m_run = std::move(run);
  // Without a database there is nothing to wait for, so DatabaseReady is emitted before Connect
  // returns.
  if (m_run->DatabaseUrl().empty()) {
    std::string error;
    const bool connected = m_run->ForwardToDatabase(error);
    emit DatabaseReady(connected, QString::fromStdString(error));
    return;
  }
  m_state->setText(tr("Connecting to the database"));
  m_state->setToolTip(QString());
  m_connecting = true;
  StartWork([this, run = m_run.get()] {
    std::string error;
    const bool connected = run->ForwardToDatabase(error);
    // Queued to the panel's thread; Qt drops the call if the panel is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, connected, error] {
          // Cleared before the signal, so that its receiver finds the panel idle and can take the
          // run.
          m_busy = false;
          m_connecting = false;
          emit DatabaseReady(connected, QString::fromStdString(error));
        },
        Qt::QueuedConnection);
  });
}

void CRecordsDbPanel::CancelConnect() {
  if (!Connecting()) return;
  // Only a request: the run stays with the worker, and Busy() stays true until the queued result
  // arrives.
  m_run->CancelConnect();
  m_state->setText(tr("No database"));
}

std::unique_ptr<qx::ProductionRun> CRecordsDbPanel::TakeRun() { return std::move(m_run); }

void CRecordsDbPanel::EndRun(std::unique_ptr<qx::ProductionRun> run) {
  m_run = std::move(run);
  // Runs on the window's thread on both paths. RunEnded comes last, when the run is gone and the
  // panel is idle, so a receiver may start the next run.
  const auto ended = [this](const qx::ProductionSummary& summary) {
    m_run.reset();
    m_busy = false;
    if (summary.database) Show(*summary.database);
    emit RunEnded();
  };
  if (m_run->DatabaseUrl().empty()) return ended(m_run->End());
  StartWork([this, run = m_run.get(), ended] {
    const qx::ProductionSummary summary = run->End();
    QMetaObject::invokeMethod(this, [ended, summary] { ended(summary); }, Qt::QueuedConnection);
  });
}
