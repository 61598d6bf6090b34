#pragma once
// One board of a production run at a glance: its name and serial, and its
// state (waiting, burning with the progress bar, PASS or FAIL with the line
// that ended the run).
#include <QFrame>

#include "production/ProductionEvents.h"

class CGradientProgressCtrl;
class QLabel;

class CBoardTile : public QFrame {
  Q_OBJECT

 public:
  enum class State { Waiting, Burning, Passed, Failed };

  explicit CBoardTile(const qx::BoardIdentity& board, QWidget* parent = nullptr);

  const qx::BoardIdentity& Board() const { return m_board; }
  State GetState() const { return m_state; }
  QString StateText() const;
  QString DetailText() const;
  int Percent() const;

  void SetWaiting();
  void SetBurning(int percent);
  void SetLogLine(const QString& line);
  void SetPassed();
  void SetFailed(const QString& reason);

 private:
  void ShowState(State state, const QString& text);
  void ShowDetail(const QString& text);

  qx::BoardIdentity m_board;
  State m_state = State::Waiting;
  QLabel* m_name;
  QLabel* m_serial;
  QLabel* m_stateLabel;
  CGradientProgressCtrl* m_progress;
  QLabel* m_detail;
  QString m_detailText;  // in full; the label shows what fits
};
