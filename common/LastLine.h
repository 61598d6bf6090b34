#pragma once
// The last non-empty line of a text as the operator reads it: without its line
// ending. A burn keeps the last line it gave the operator as its failure's message.
#include <string>
#include <string_view>

namespace qx {

// Replaces `last` with the last non-empty line of `text`, if it has one.
void KeepLastLine(std::string& last, std::string_view text);

}  // namespace qx
