/*
 * Sends each prompt through a std::function held in a function-local static, so the slot holds the
 * real dialog from its first use, whichever call comes first. The Set functions overwrite a slot,
 * and the Show, Ask and Open functions call whatever it holds at that moment. The slots have no
 * lock, so a replacement must not be installed while another thread may be calling. Replacements
 * get the filter in its bar-separated form, since only the real dialogs convert it for Qt.
 */
#include "Prompts.h"

#include <QDesktopServices>
#include <QUrl>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

void RealMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("QX USB Programmer"), text, QMessageBox::Ok, parent);
  box.exec();
}

QString RealOpenFile(QWidget* parent, const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, QString(), QtNameFilters(filter));
}

QString RealSaveFile(QWidget* parent, const QString& title, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title, QString(), QtNameFilters(filter));
}

bool RealOpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

SaveFileFunction& SaveFileSlot() {
  static SaveFileFunction fn = RealSaveFile;
  return fn;
}

OpenUrlFunction& OpenUrlSlot() {
  static OpenUrlFunction fn = RealOpenUrl;
  return fn;
}

MessageBoxFunction& MessageBoxSlot() {
  static MessageBoxFunction fn = RealMessageBox;
  return fn;
}

OpenFileFunction& OpenFileSlot() {
  static OpenFileFunction fn = RealOpenFile;
  return fn;
}

}  // namespace

void SetMessageBoxFunction(MessageBoxFunction fn) { MessageBoxSlot() = fn ? std::move(fn) : RealMessageBox; }
void SetOpenFileFunction(OpenFileFunction fn) { OpenFileSlot() = fn ? std::move(fn) : RealOpenFile; }

void SetSaveFileFunction(SaveFileFunction fn) { SaveFileSlot() = fn ? std::move(fn) : RealSaveFile; }
void SetOpenUrlFunction(OpenUrlFunction fn) { OpenUrlSlot() = fn ? std::move(fn) : RealOpenUrl; }

void ShowMessageBox(QWidget* parent, const QString& text) { MessageBoxSlot()(parent, text); }

QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter) {
  return OpenFileSlot()(parent, title, filter);
}

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter) {
  return SaveFileSlot()(parent, title, filter);
}

bool OpenUrl(const QUrl& url) { return OpenUrlSlot()(url); }

// "Hex File(*.hex)|*.hex|Bin Files(*.bin)|*.bin||" splits into four parts, the closing bars giving
// none, and becomes "Hex File(*.hex);;Bin Files(*.bin)". Names and patterns must not be empty,
// because skipping one would shift the pairs after it.
QString QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList filters;
  // A last name without a pattern is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    // Used only when the name has no parenthesis: "Images|*.bin;*.hex" gives "Images (*.bin
    // *.hex)".
    const QString patterns = parts[i + 1];
    // Qt reads the patterns from the name's parentheses.
    filters << (name.contains(QLatin1Char('(')) ? name
                                                : QStringLiteral("%1 (%2)").arg(name, QString(patterns).replace(';', ' ')));
  }
  return filters.join(QStringLiteral(";;"));
}
