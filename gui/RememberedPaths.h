#pragma once
// Paths the desktop program keeps between starts (the production records
// file; the last job), in the user's settings.
#include <QString>

inline constexpr const char* kRecordsPathKey = "production/records";
inline constexpr const char* kJobPathKey = "production/job";

// Empty when nothing has been remembered under `key`.
QString RememberedPath(const char* key);
void RememberPath(const char* key, const QString& path);
