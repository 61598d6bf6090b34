#include "Prompts.h"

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

void ShowMessageBox(QWidget* parent, const QString& text) { MessageBoxSlot()(parent, text); }

QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter) {
  return OpenFileSlot()(parent, title, filter);
}

QString QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    const QString patterns = parts[i + 1];
    // Qt reads the patterns from the name's parentheses.
    filters << (name.contains(QLatin1Char('(')) ? name
                                                : QStringLiteral("%1 (%2)").arg(name, QString(patterns).replace(';', ' ')));
  }
  return filters.join(QStringLiteral(";;"));
}
