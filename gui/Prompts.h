#pragma once
// The program's modal prompts behind replaceable functions, so that tests
// never block on a message box or a file dialog.
#include <QString>

#include <functional>

class QWidget;

// A message box with an OK button.
using MessageBoxFunction = std::function<void(QWidget* parent, const QString& text)>;
// An open-file dialog; `filter` is in the "Name(*.ext)|*.ext||" form. Gives
// the chosen path, or an empty text when the operator cancelled.
using OpenFileFunction = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

void SetMessageBoxFunction(MessageBoxFunction fn);  // an empty function restores the real box
void SetOpenFileFunction(OpenFileFunction fn);      // an empty function restores the real dialog

void ShowMessageBox(QWidget* parent, const QString& text);
QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter);

// "Hex File(*.hex)|*.hex|Bin Files(*.bin)|*.bin||" as Qt's name filters.
QString QtNameFilters(const QString& filter);
