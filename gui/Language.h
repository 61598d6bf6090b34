#pragma once
// The operator's language in the desktop program: the system's own texts, or
// a translation compiled into the program from translations/qx_<code>.ts. The
// core's texts follow the same choice (i18n/Translate.h).
#include <QString>

class QCoreApplication;

// The language `requested` names (--lang; empty: the system's UI language
// decides), for Qt's texts and the core's alike. False with `error` set when
// `requested` names no language the program has.
bool ApplyLanguage(QCoreApplication& app, const QString& requested, QString& error);

// The languages --lang takes, "zh, en" and so on.
QString LanguageChoices();
