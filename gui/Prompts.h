#pragma once
// The program's modal prompts behind replaceable functions, so that tests
// never block on a message box or a file dialog.
#include <QString>

#include <functional>

class QUrl;
class QWidget;

// A message box with an OK button.
using MessageBoxFunction = std::function<void(QWidget* parent, const QString& text)>;
// An open-file dialog; `filter` is in the "Name(*.ext)|*.ext||" form. Gives
// the chosen path, or an empty text when the operator cancelled.
using OpenFileFunction = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

// A save-file dialog, as the open-file one.
using SaveFileFunction = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;
// Hands a folder or file to the desktop (file manager, viewer); false when nothing took it.
using OpenUrlFunction = std::function<bool(const QUrl& url)>;

void SetMessageBoxFunction(MessageBoxFunction fn);  // an empty function restores the real box
void SetOpenFileFunction(OpenFileFunction fn);      // an empty function restores the real dialog
void SetSaveFileFunction(SaveFileFunction fn);      // an empty function restores the real dialog
void SetOpenUrlFunction(OpenUrlFunction fn);        // an empty function restores the desktop's

void ShowMessageBox(QWidget* parent, const QString& text);
QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter);
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter);
bool OpenUrl(const QUrl& url);

// "Hex File(*.hex)|*.hex|Bin Files(*.bin)|*.bin||" as Qt's name filters.
QString QtNameFilters(const QString& filter);
