/*
 * Switches the core's texts and Qt's to one language. The core decides first whether the code is
 * known; if it refuses, the installed translator stays as it was.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

#include "i18n/SystemLanguage.h"
#include "i18n/Translate.h"

// Q_INIT_RESOURCE has to be used outside any namespace, hence this small global function. It
// registers the resources even when they are linked in from a static library.
static void InitLanguageResources() { Q_INIT_RESOURCE(qxgui_translations); }

QString LanguageChoices() {
  QStringList codes;
  for (const auto& code : qx::AvailableLanguages()) codes << QString::fromStdString(code);
  return codes.join(QStringLiteral(", "));
}

bool ApplyLanguage(QCoreApplication& app, const QString& requested, QString& error) {
  const std::string code =
      requested.isEmpty() ? qx::ChooseLanguage(qx::SystemUiLanguage()) : requested.toStdString();
  if (!qx::SetLanguage(code)) {
    error = QStringLiteral("--lang %1: not one of %2").arg(requested, LanguageChoices());
    return false;
  }
  // Lives as long as the program: the windows ask it for every text.
  static QTranslator translator;
  // Removed before anything else, so that a repeated call can replace a language, and a change to
  // the system's own texts leaves no translator installed.
  app.removeTranslator(&translator);
  if (code == qx::kSystemLanguage) return true;
  InitLanguageResources();
  if (translator.load(QStringLiteral(":/i18n/qx_%1.qm").arg(QString::fromStdString(code))))
    app.installTranslator(&translator);
  return true;
}
