#pragma once
// Names that came from elsewhere (a station's, a job's, a host's), made safe to
// print on a terminal: a control character would retitle or clear the screen,
// move the cursor or hide what follows, so each is shown escaped instead.
#include <string>
#include <string_view>

namespace qx {

// `text` with every control character (C0, DEL, C1), every byte that is not
// UTF-8 and Unicode's direction and line controls written as "\x1b" or
// "\u202e"; everything else as it is.
std::string TerminalText(std::string_view text);

}  // namespace qx
