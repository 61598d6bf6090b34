#include "BoardTile.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "GradientProgressCtrl.h"

namespace {

const char* StateName(CBoardTile::State state) {
  switch (state) {
    case CBoardTile::State::Waiting: return "waiting";
    case CBoardTile::State::Burning: return "burning";
    case CBoardTile::State::Passed: return "pass";
    case CBoardTile::State::Failed: break;
  }
  return "fail";
}

QLabel* AddLabel(QVBoxLayout* layout, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  return label;
}

}  // namespace

CBoardTile::CBoardTile(const qx::BoardIdentity& board, QWidget* parent) : QFrame(parent), m_board(board) {
  setAttribute(Qt::WA_StyledBackground);  // the skin colours the tile by its state
  setFrameShape(QFrame::Box);
  setFixedSize(184, 92);  // four to a row of the page
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  m_name = AddLabel(layout, this);
  m_name->setObjectName(QStringLiteral("name"));
  m_name->setText(QString::fromStdString(board.name.empty() ? board.path : board.name));
  m_serial = AddLabel(layout, this);
  m_serial->setText(tr("SN: %1").arg(board.serial.empty() ? QStringLiteral("-")
                                                            : QString::fromStdString(board.serial)));
  m_stateLabel = AddLabel(layout, this);
  m_stateLabel->setObjectName(QStringLiteral("state"));
  m_progress = new CGradientProgressCtrl(this);
  m_progress->setFixedHeight(16);
  m_progress->UseFirmwarePageStyle();
  layout->addWidget(m_progress);
  m_detail = AddLabel(layout, this);
  m_detail->setObjectName(QStringLiteral("detail"));
  layout->addStretch();
  SetWaiting();
}

QString CBoardTile::StateText() const { return m_stateLabel->text(); }
QString CBoardTile::DetailText() const { return m_detailText; }
int CBoardTile::Percent() const { return m_progress->GetPos(); }

void CBoardTile::ShowState(State state, const QString& text) {
  m_state = state;
  m_stateLabel->setText(text);
  m_progress->setVisible(state == State::Burning);
  setProperty("state", QString::fromLatin1(StateName(state)));
  // Re-evaluate the skin's rules for the new state, on the tile and its labels.
  for (QWidget* w : std::initializer_list<QWidget*>{this, m_name, m_serial, m_stateLabel, m_detail}) {
    style()->unpolish(w);
    style()->polish(w);
  }
}

void CBoardTile::ShowDetail(const QString& text) {
  m_detailText = text;
  const int width = contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
  m_detail->setText(m_detail->fontMetrics().elidedText(text, Qt::ElideRight, width));
  m_detail->setToolTip(text);
}

void CBoardTile::SetWaiting() {
  m_progress->SetPos(0);
  ShowDetail(QString());
  ShowState(State::Waiting, tr("waiting"));
}

void CBoardTile::SetBurning(int percent) {
  m_progress->SetPos(percent);
  if (m_state != State::Burning) ShowState(State::Burning, tr("burning"));
  m_progress->update();
}

void CBoardTile::SetLogLine(const QString& line) {
  if (m_state == State::Burning || m_state == State::Waiting) ShowDetail(line);
}

void CBoardTile::SetPassed() {
  ShowDetail(QString());
  ShowState(State::Passed, tr("PASS"));
}

void CBoardTile::SetFailed(const QString& reason) {
  ShowDetail(reason);
  ShowState(State::Failed, tr("FAIL"));
}
