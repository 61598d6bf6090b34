#pragma once
// The user-interface language the system gives this process: the locale of
// its messages on POSIX, the user's UI language on Windows.
#include <string>

namespace qx {

// A locale name as the system spells it ("de_DE.UTF-8", "C", "zh-CN"); empty
// when none is set.
std::string SystemUiLanguage();

}  // namespace qx
