#pragma once
// One slot of the production line at a glance: where it is ("hub 1 · port 3"),
// the board seated in it (display name and serial), and its state: waiting,
// burning with the progress bar, PASS (read back, or only written), FAIL with
// what the operator does with the board first, then the line that ended the
// run (the technical detail is in the log), or held (its serial already passed
// the job); "empty" with the last result once the board is pulled. The tile
// keeps the log of the board's last run, shown when the tile is clicked.
#include <QFrame>
#include <QStringList>

#include "production/ProductionEvents.h"

class CGradientProgressCtrl;
class QLabel;
class QPushButton;

class CBoardTile : public QFrame {
  Q_OBJECT

 public:
  enum class State { Waiting, Burning, Passed, Failed, Held, Empty };

  explicit CBoardTile(const qx::BoardIdentity& board, QWidget* parent = nullptr);

  // The board seated now, or the one seated last when the slot is empty.
  const qx::BoardIdentity& Board() const { return m_board; }
  QString SlotText() const;
  State GetState() const { return m_state; }
  QString StateText() const;
  QString DetailText() const;
  // On FAIL, what the operator does with the board; empty otherwise.
  QString ActionText() const;
  int Percent() const;
  // The last run's log lines, its result at the end.
  const QStringList& RunLog() const { return m_runLog; }

  // A board is seated in the slot (the same one again, or another).
  void Seat(const qx::BoardIdentity& board);
  void SetWaiting();
  void SetBurning(int percent);
  void SetLogLine(const QString& line);
  // `verified`: read back and matched; otherwise only written.
  void SetPassed(bool verified = true);
  // `action` as the record keeps it ("set_aside" ...).
  void SetFailed(const QString& reason, const QString& detail = QString(), const std::string& action = {});
  // Not burnt: its serial already passed the job. "Burn again" asks for it.
  void SetHeld(const QString& why);
  // The board's run ended as its record says.
  void SetResult(const qx::BoardRecord& record);
  // The board was pulled: the tile keeps its last result beside "empty".
  void SetEmpty();

 signals:
  void Clicked(CBoardTile* tile);
  // The operator allows the held board to be burnt again.
  void ReburnAsked(CBoardTile* tile);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowBoard();
  void ShowState(State state, const QString& text);
  void ShowEmpty();
  void ShowDetail(const QString& text);
  void ShowAction(const QString& text);

  qx::BoardIdentity m_board;
  State m_state = State::Waiting;
  QString m_lastResult;  // "PASS" or "FAIL", what an empty slot still shows
  QStringList m_runLog;
  QLabel* m_slot;
  QLabel* m_name;
  QLabel* m_stateLabel;
  QLabel* m_action;
  CGradientProgressCtrl* m_progress;
  QPushButton* m_reburn;
  QLabel* m_detail;
  QString m_detailText;  // in full; the label shows what fits
};
