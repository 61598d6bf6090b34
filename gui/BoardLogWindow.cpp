/*
 * Shows one tile's board and the log of its last run as plain text in a read-only window. ShowTile
 * copies everything from the tile at that moment, so lines logged later appear only when it is
 * called again.
 */
#include "BoardLogWindow.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "BoardTile.h"

CBoardLogWindow::CBoardLogWindow(QWidget* parent) : QDialog(parent), m_log(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("boardLog"));
  m_log->setReadOnly(true);
  m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_log);
  layout->addWidget(buttons);
  resize(560, 360);
}

void CBoardLogWindow::ShowTile(const CBoardTile& tile) {
  const auto& board = tile.Board();
  setWindowTitle(tr("%1: last run").arg(tile.SlotText()));
  QStringList lines;
  lines << tr("%1, serial %2, %3")
               .arg(QString::fromStdString(board.name),
                    board.serial.empty() ? QStringLiteral("-") : QString::fromStdString(board.serial),
                    QString::fromStdString(board.path));
  lines << QString();
  lines << (tile.RunLog().isEmpty() ? QStringList{tr("No run yet.")} : tile.RunLog());
  m_log->setPlainText(lines.join(QLatin1Char('\n')));
  // show() alone could leave a window that is already open behind the others; raise() and
  // activateWindow() bring it to the front.
  show();
  raise();
  activateWindow();
}

QString CBoardLogWindow::Text() const { return m_log->toPlainText(); }
