#pragma once
// The whole log of one board's last run, opened by clicking its tile; one
// window, shown again for whichever tile is clicked next.
#include <QDialog>

class CBoardTile;
class QPlainTextEdit;

class CBoardLogWindow : public QDialog {
  Q_OBJECT

 public:
  explicit CBoardLogWindow(QWidget* parent = nullptr);
  void ShowTile(const CBoardTile& tile);
  QString Text() const;

 private:
  QPlainTextEdit* m_log;
};
