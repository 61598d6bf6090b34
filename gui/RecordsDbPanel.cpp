#include "RecordsDbPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include "production/RecordLog.h"
#include "records/RecordForwarder.h"

namespace {

const QString kUrlKey = QStringLiteral("records/database");
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kDrainAtEnd = std::chrono::seconds(5);

QString StateLine(const qx::ForwarderStatus& status) {
  const bool away = qx::DbStateHoldsRecords(status.state);
  return CRecordsDbPanel::tr("Database %1, %2 waiting")
      .arg(away ? QString::fromLatin1(qx::DbStateName(status.state)) : QStringLiteral("connected"))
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

CRecordsDbPanel::~CRecordsDbPanel() { End(); }

QString CRecordsDbPanel::Url() const { return m_url->text().trimmed(); }
void CRecordsDbPanel::SetUrl(const QString& url) { m_url->setText(url); }
void CRecordsDbPanel::SetEditable(bool editable) { m_url->setEnabled(editable); }
QString CRecordsDbPanel::StateText() const { return m_state->text(); }

bool CRecordsDbPanel::Begin(const std::string& journal, qx::RecordLog& records, QString& error) {
  const std::string url = Url().toStdString();
  if (url.empty()) {
    m_state->setText(tr("No database"));
    return true;
  }
  std::string message;
  if (qx::RecordsDbUrlHasPassword(url)) {
    error = tr("The database URL must not hold a password: keep it in ~/.pgpass or a service file.");
    return false;
  }
  if (!qx::CheckRecordsDbUrl(url, message)) {
    error = QString::fromStdString(message);
    return false;
  }
  QSettings().setValue(kUrlKey, Url());
  qx::DbError failure;
  auto db = qx::RecordsDb::Connect(url, kStartTimeout, failure);
  if (!db && failure.kind != qx::DbFailure::Unreachable) {
    error = QString::fromStdString("records database " + qx::RecordsDbLabel(url) + ": " + failure.message);
    return false;
  }
  qx::ForwarderSettings settings;
  settings.journal = journal;
  settings.url = url;
  // The forwarder's calls come from its thread: they reach the labels as queued calls.
  m_forwarder = std::make_unique<qx::RecordForwarder>(
      settings,
      [this](const qx::ForwarderStatus& status, bool) {
        QMetaObject::invokeMethod(this, [this, status] { Show(status); }, Qt::QueuedConnection);
      },
      nullptr);
  Show({db ? qx::DbState::Connected : qx::DbState::Unreachable, 0, failure.message});
  m_forwarder->Start(std::move(db), qx::DbState::Unreachable);
  m_records = &records;
  qx::RecordForwarder* forwarder = m_forwarder.get();
  records.SetAppendedHook([forwarder] { forwarder->Wake(); });
  return true;
}

void CRecordsDbPanel::End() {
  if (!m_forwarder) return;
  m_records->SetAppendedHook(nullptr);
  m_forwarder->Stop(kDrainAtEnd);
  Show(m_forwarder->Status());
  m_forwarder.reset();
  m_records = nullptr;
}

void CRecordsDbPanel::Show(const qx::ForwarderStatus& status) {
  m_state->setText(StateLine(status));
  m_state->setToolTip(QString::fromStdString(status.message));
}
