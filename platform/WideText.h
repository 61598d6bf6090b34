#pragma once
// UTF-8 to the UTF-16 of Windows' wide interfaces and back. Invalid sequences
// become U+FFFD rather than failing: a name is shown or rejected, never lost.
#include <string>

namespace qx {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace qx
