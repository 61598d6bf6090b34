#pragma once
// An edit field's text read as a signed integer the way the page reads its
// packet fields: leading blanks, an optional sign, decimal digits to the end.
#include <string>

namespace qx {

// 0 when the text is empty, not a number or out of the int range.
int DialogInt(const std::string& text);

}  // namespace qx
