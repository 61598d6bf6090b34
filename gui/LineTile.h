#pragma once
// One station of the line in the Line window: where it runs (host and
// station), its job and version, its state in its colour (silent once its
// heartbeat is older than the window allows, whatever its row last said),
// the boards it passed and failed, its last failure (in the operator's words)
// with what the operator was told to do, and how long ago it was last heard.
#include <QFrame>

#include "records/StationState.h"

class QLabel;

class CLineTile : public QFrame {
  Q_OBJECT

 public:
  explicit CLineTile(QWidget* parent = nullptr);

  // `silentAfter`: seconds without a heartbeat before the station counts as silent.
  void Show(const qx::StationRow& row, double silentAfter);

  // "starting", "waiting", "burning", "stopping", "stopped", "refused" or "silent": what the skin colours.
  QString Kind() const { return m_kind; }
  QString NameText() const;
  QString JobText() const;
  QString StateText() const;
  QString CountsText() const;
  QString FailureText() const;
  // What the operator was told to do with the failed board; empty when nothing.
  QString ActionText() const;
  QString HeartbeatText() const;

 private:
  void SetKind(const QString& kind);

  QString m_kind;
  QLabel* m_name;
  QLabel* m_job;
  QLabel* m_state;
  QLabel* m_counts;
  QLabel* m_failure;
  QLabel* m_action;
  QLabel* m_heartbeat;
};
