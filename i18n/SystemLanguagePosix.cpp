#include "i18n/SystemLanguage.h"

#include <cstdlib>
#include <string_view>

namespace qx {
namespace {

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool IsCLocale(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

std::string SystemUiLanguage() {
  // The order in which the C library picks the locale of messages.
  std::string_view locale = Variable("LC_ALL");
  if (locale.empty()) locale = Variable("LC_MESSAGES");
  if (locale.empty()) locale = Variable("LANG");
  // LANGUAGE lists preferred languages, but only where a locale is set at all
  // (as gettext reads it): scripts under the C locale keep the system's texts.
  const std::string_view preferred = Variable("LANGUAGE");
  if (!IsCLocale(locale) && !preferred.empty()) return std::string(preferred.substr(0, preferred.find(':')));
  return std::string(locale);
}

}  // namespace qx
