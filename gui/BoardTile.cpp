/*
 * Draws one slot of the line and turns the events of a run into what the tile shows. The setters
 * fill the action and detail labels, the log and the last result, and then go through ShowState,
 * the one place where m_state changes; it also shows or hides the bar and the button and has the
 * skin applied anew. A result may arrive after SetEmpty, so SetPassed and SetFailed check for an
 * empty slot and then end in ShowEmpty.
 */
#include "BoardTile.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "GradientProgressCtrl.h"
#include "production/FailureKind.h"
#include "usb/BoardLocation.h"

namespace {

// These words become the value of the "state" property that style rules can match, so they stay
// untranslated, unlike the label's text.
const char* StateName(CBoardTile::State state) {
  switch (state) {
    case CBoardTile::State::Waiting: return "waiting";
    case CBoardTile::State::Burning: return "burning";
    case CBoardTile::State::Passed: return "pass";
    case CBoardTile::State::Empty: return "empty";
    case CBoardTile::State::Held: return "held";
    case CBoardTile::State::Failed: break;
  }
  return "fail";
}

QLabel* AddLabel(QVBoxLayout* layout, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Plain text, so that a "<" in a board's name, serial or log line is shown as it is and not read
  // as markup.
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  return label;
}

}  // namespace

CBoardTile::CBoardTile(const qx::BoardIdentity& board, QWidget* parent) : QFrame(parent), m_board(board) {
  setAttribute(Qt::WA_StyledBackground);  // the skin colours the tile by its state
  setFrameShape(QFrame::Box);
  setMinimumWidth(184);  // four to a row of the page; more, and larger, on a maximised window
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  m_slot = AddLabel(layout, this);
  m_slot->setObjectName(QStringLiteral("name"));
  m_name = AddLabel(layout, this);
  m_stateLabel = AddLabel(layout, this);
  m_stateLabel->setObjectName(QStringLiteral("state"));
  m_action = AddLabel(layout, this);
  m_action->setObjectName(QStringLiteral("action"));
  m_action->setWordWrap(true);
  m_action->hide();
  m_progress = new CGradientProgressCtrl(this);
  m_progress->setFixedHeight(16);
  m_progress->UseFirmwarePageStyle();
  layout->addWidget(m_progress);
  m_reburn = new QPushButton(tr("Burn again"), this);
  m_reburn->setObjectName(QStringLiteral("reburnButton"));
  m_reburn->hide();
  connect(m_reburn, &QPushButton::clicked, this, [this] { emit ReburnAsked(this); });
  layout->addWidget(m_reburn);
  m_detail = AddLabel(layout, this);
  m_detail->setObjectName(QStringLiteral("detail"));
  m_detail->setWordWrap(true);
  m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  // Together these two calls touch the labels, the bar and the button, so all of them must exist
  // by now.
  ShowBoard();
  SetWaiting();
}

QString CBoardTile::SlotText() const { return m_slot->text(); }
QString CBoardTile::StateText() const { return m_stateLabel->text(); }
QString CBoardTile::DetailText() const { return m_detailText; }
QString CBoardTile::ActionText() const { return m_action->text(); }
int CBoardTile::Percent() const { return m_progress->GetPos(); }

void CBoardTile::ShowBoard() {
  // Where the board sits first: display names repeat (Port3 for serials ending 3, 13, 23).
  m_slot->setText(m_board.location.empty() ? QString::fromStdString(m_board.name.empty() ? m_board.path : m_board.name)
                                           : QString::fromStdString(qx::SlotName(m_board.location)));
  const QString serial = m_board.serial.empty() ? QStringLiteral("-") : QString::fromStdString(m_board.serial);
  m_name->setText(tr("%1  SN: %2").arg(QString::fromStdString(m_board.name), serial));
  setToolTip(tr("%1\nClick for the log of its last run.").arg(QString::fromStdString(m_board.path)));
}

void CBoardTile::Seat(const qx::BoardIdentity& board) {
  m_board = board;
  ShowBoard();
  SetWaiting();
}

void CBoardTile::ShowState(State state, const QString& text) {
  m_state = state;
  m_stateLabel->setText(text);
  m_progress->setVisible(state == State::Burning);
  m_reburn->setVisible(state == State::Held);
  // Set before the loop below, because Qt does not re-read property selectors by itself: unpolish
  // and polish match the rules again with the new value.
  setProperty("state", QString::fromLatin1(StateName(state)));
  // Re-evaluate the skin's rules for the new state, on the tile and its labels.
  for (QWidget* w : std::initializer_list<QWidget*>{this, m_slot, m_name, m_stateLabel, m_action, m_detail}) {
    style()->unpolish(w);
    style()->polish(w);
  }
}

void CBoardTile::ShowDetail(const QString& text) {
  m_detailText = text;
  // As many lines as the tile has room for; the whole text in the tool tip and the log.
  const int lines = std::max(1, m_detail->height() / std::max(1, m_detail->fontMetrics().lineSpacing()));
  const int width = std::max(1, m_detail->width());
  QString shown = text;
  if (m_detail->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height() >
      lines * m_detail->fontMetrics().lineSpacing())
    shown = m_detail->fontMetrics().elidedText(text, Qt::ElideRight, width * lines - width / 4);
  m_detail->setText(shown);
  m_detail->setToolTip(text);
}

void CBoardTile::ShowAction(const QString& text) {
  m_action->setText(text);
  m_action->setVisible(!text.isEmpty());
}

void CBoardTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Starts from the full text, since the label may hold a shortened one that a larger tile has
  // room to show whole.
  ShowDetail(m_detailText);
}

void CBoardTile::SetWaiting() {
  m_progress->SetPos(0);
  ShowAction(QString());
  ShowDetail(QString());
  ShowState(State::Waiting, tr("waiting"));
}

void CBoardTile::SetBurning(int percent) {
  // Further calls during the same run only move the bar. The log is cleared on the way into
  // Burning, so this check must come before ShowState changes m_state.
  if (m_state != State::Burning) {  // a new run
    m_runLog.clear();
    ShowAction(QString());
  }
  m_progress->SetPos(percent);
  if (m_state != State::Burning) ShowState(State::Burning, tr("burning"));
  m_progress->update();
}

void CBoardTile::SetLogLine(const QString& line) {
  m_runLog << line;
  // Each line is logged, but once a result, a hold or an empty slot is shown, a late line must not
  // replace its detail.
  if (m_state == State::Burning || m_state == State::Waiting) ShowDetail(line);
}

void CBoardTile::SetPassed(bool verified) {
  const QString how = QString::fromStdString(qx::PassText(verified));
  // Set before the check for Empty, as ShowEmpty builds "empty, last: PASS" from it.
  m_lastResult = tr("PASS");
  m_runLog << tr("PASS: %1").arg(how);
  ShowAction(QString());
  ShowDetail(how);
  // A board pulled during its burn reports its result to an empty slot.
  if (m_state == State::Empty) return ShowEmpty();
  ShowState(State::Passed, tr("PASS"));
}

void CBoardTile::SetFailed(const QString& reason, const QString& detail, const std::string& action) {
  const QString todo = QString::fromStdString(qx::ActionText(action));
  m_lastResult = tr("FAIL");
  if (!todo.isEmpty()) m_runLog << todo;
  m_runLog << tr("FAIL: %1").arg(reason);
  if (!detail.isEmpty()) m_runLog << detail;
  // What to do, large; the line that ended the run beneath; the detail in the board's log.
  ShowAction(todo);
  ShowDetail(reason);
  if (m_state == State::Empty) return ShowEmpty();
  ShowState(State::Failed, tr("FAIL"));
}

void CBoardTile::SetHeld(const QString& why) {
  m_runLog.clear();
  m_runLog << why;
  ShowAction(QString());
  ShowDetail(why);
  ShowState(State::Held, tr("already passed"));
}

void CBoardTile::SetResult(const qx::BoardRecord& record) {
  if (record.passed)
    SetPassed(record.verified);
  else
    SetFailed(QString::fromStdString(record.reason), QString::fromStdString(record.detail), record.action);
}

void CBoardTile::SetEmpty() {
  // Pulled mid-burn: the run's result comes after this and is kept then.
  if (m_state == State::Waiting || m_state == State::Burning || m_state == State::Held) {
    // An earlier run's result must not be shown for this board: pulled while waiting, it leaves a
    // plain "empty"; pulled while burning, it gets "empty, last: FAIL" once SetFailed comes.
    m_lastResult.clear();
    ShowDetail(QString());
  }
  ShowEmpty();
}

void CBoardTile::ShowEmpty() {
  ShowState(State::Empty, m_lastResult.isEmpty() ? tr("empty") : tr("empty, last: %1").arg(m_lastResult));
}

void CBoardTile::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // Letting go outside the tile, after dragging off it, does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked(this);
}
