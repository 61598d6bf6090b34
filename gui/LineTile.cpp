/*
 * Shows one station's row as a column of text labels. Show fills them from the row, then passes
 * the resulting kind to SetKind, which publishes it as the `state` property and restyles the tile.
 * The free functions above the class's methods word the state, age and failure; the text getters
 * read the labels back, so they return what is on screen.
 */
#include "LineTile.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "production/FailureKind.h"

namespace {

QLabel* AddLabel(QVBoxLayout* layout, QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // The texts come from the station's row; as plain text, a name with angle brackets is shown
  // literally and not taken for markup.
  label->setTextFormat(Qt::PlainText);
  // A long text is cut at the tile's edge (whole in the tool tip), and an empty line keeps its place:
  // every tile of the grid has the same height.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  label->setMinimumHeight(label->fontMetrics().height());
  layout->addWidget(label);
  return label;
}

// The length is passed explicitly, so the conversion does not depend on finding a terminating
// zero.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString StateText(const qx::StationState& s) {
  if (s.state == "starting") return CLineTile::tr("Starting");
  if (s.state == "waiting") return CLineTile::tr("Waiting for boards");
  if (s.state == "burning") return CLineTile::tr("Burning %1").arg(s.burning);
  if (s.state == "stopping")
    return s.burning > 0 ? CLineTile::tr("Stopping: %1 still burning").arg(s.burning) : CLineTile::tr("Stopping");
  if (s.state == "stopped") return CLineTile::tr("Stopped");
  if (s.state == "refused") return CLineTile::tr("Refused");
  return FromUtf8(s.state);  // a state a newer station knows
}

QString AgeText(double seconds) {
  // A negative age counts as 0, and fractions of a second are dropped.
  const long age = static_cast<long>(seconds < 0 ? 0 : seconds);
  // Each unit is kept until the next one reaches 2: 119 gives "119 s", 120 gives "2 min", 7199
  // gives "119 min" and 7200 gives "2 h". The divisions round down.
  if (age < 120) return CLineTile::tr("Heard %1 s ago").arg(age);
  if (age < 2 * 3600) return CLineTile::tr("Heard %1 min ago").arg(age / 60);
  return CLineTile::tr("Heard %1 h ago").arg(age / 3600);
}

QString FailureLine(const qx::StationState& s) {
  return s.lastFailure.empty() ? CLineTile::tr("No failure")
                               : CLineTile::tr("Last failure: %1").arg(FromUtf8(qx::FailureText(s.lastFailure)));
}

}  // namespace

CLineTile::CLineTile(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_StyledBackground);  // the skin colours the tile by its state
  setFrameShape(QFrame::Box);
  setMinimumWidth(190);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  // The labels stack from top to bottom in the order they are created here.
  m_name = AddLabel(layout, this, "name");
  m_job = AddLabel(layout, this, "job");
  m_state = AddLabel(layout, this, "state");
  m_counts = AddLabel(layout, this, "counts");
  m_failure = AddLabel(layout, this, "failure");
  m_action = AddLabel(layout, this, "action");
  m_heartbeat = AddLabel(layout, this, "heartbeat");
}

QString CLineTile::NameText() const { return m_name->text(); }
QString CLineTile::JobText() const { return m_job->text(); }
QString CLineTile::StateText() const { return m_state->text(); }
QString CLineTile::CountsText() const { return m_counts->text(); }
QString CLineTile::FailureText() const { return m_failure->text(); }
QString CLineTile::ActionText() const { return m_action->text(); }
QString CLineTile::HeartbeatText() const { return m_heartbeat->text(); }

void CLineTile::Show(const qx::StationRow& row, double silentAfter) {
  const qx::StationState& s = row.state;
  // Silence overrides the reported state for the colour, while the text keeps both: a silent
  // station that last reported two burns gets the kind "silent" and reads "Silent (last: Burning
  // 2)".
  const bool silent = qx::IsSilent(row, silentAfter);
  m_name->setText(FromUtf8(s.host) + QStringLiteral(" / ") + FromUtf8(s.station));
  // The version is shown only beside a job name; without a name the line reads "No job" whatever
  // the version holds.
  m_job->setText(s.jobName.empty() ? tr("No job")
                                   : FromUtf8(s.jobName) + (s.jobVersion.empty() ? QString()
                                                                                 : QStringLiteral(" ") +
                                                                                       FromUtf8(s.jobVersion)));
  m_job->setToolTip(s.jobSha256.empty() ? QString() : QStringLiteral("SHA-256 ") + FromUtf8(s.jobSha256));
  // The leading :: selects the free function. Inside this class the plain name would find the
  // member StateText(), which takes no argument.
  m_state->setText(silent ? tr("Silent (last: %1)").arg(::StateText(s)) : ::StateText(s));
  m_counts->setText(tr("Passed %1   Failed %2").arg(s.passed).arg(s.failed));
  m_failure->setText(FailureLine(s));
  m_action->setText(s.lastAction.empty() ? QString() : FromUtf8(qx::ActionText(s.lastAction)));
  // Composed from the two labels' texts, so it has to follow their setText calls. It gives in full
  // what the labels may cut off.
  setToolTip(m_failure->text() + (m_action->text().isEmpty() ? QString() : QStringLiteral("\n") + m_action->text()));
  m_heartbeat->setText(AgeText(row.silentSeconds));
  SetKind(silent ? QStringLiteral("silent") : FromUtf8(s.state));
}

void CLineTile::SetKind(const QString& kind) {
  // Show runs for every reading, but the kind changes rarely; returning here avoids restyling the
  // tile and all its labels each time.
  if (kind == m_kind) return;
  m_kind = kind;
  // Changing a property does not make Qt evaluate style sheet selectors again, so the unpolish and
  // polish below are needed. The labels are included because a rule for them can depend on the
  // property of the tile around them.
  setProperty("state", kind);
  // The skin's rules again, for the new state, on the tile and its labels.
  for (QWidget* w : std::initializer_list<QWidget*>{this, m_name, m_job, m_state, m_counts, m_failure, m_action, m_heartbeat}) {
    style()->unpolish(w);
    style()->polish(w);
  }
}
