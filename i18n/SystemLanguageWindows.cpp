#include "i18n/SystemLanguage.h"

#include <windows.h>

#include "platform/WideText.h"

namespace qx {

std::string SystemUiLanguage() {
  // The language the user reads Windows in, not the regional format.
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0) <= 0) return {};
  return Narrow(name);
}

}  // namespace qx
