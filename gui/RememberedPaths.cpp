/*
 * Opens the settings anew for each call; the temporary QSettings object lives to the end of the
 * statement, and its destruction writes out a path that was just set.
 */
#include "RememberedPaths.h"

#include <QSettings>

#include <memory>

namespace {

// ~/.config/qx-usb-programmer/qx-usb-programmer.ini (the user's AppData folder on Windows).
std::unique_ptr<QSettings> Settings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("qx-usb-programmer"),
                                     QStringLiteral("qx-usb-programmer"));
}

}  // namespace

QString RememberedPath(const char* key) { return Settings()->value(QLatin1String(key)).toString(); }

void RememberPath(const char* key, const QString& path) { Settings()->setValue(QLatin1String(key), path); }
