#pragma once
// The operator's language for the texts the core shows (message boxes, and
// what stands in for them on a terminal or a board's log). The system's own
// texts are the source; other languages come from tables generated at build
// time from the Qt Linguist files in translations/, so the core needs no Qt.
// Log lines are data as much as text and are never translated.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Marks a text for lupdate where it is defined; Tr() translates it where it is shown.
#define QX_TRANSLATE_NOOP(context, text) text

namespace qx {

// The code of the system's own texts (no table: every text as it stands).
inline constexpr std::string_view kSystemLanguage = "zh";
// What every language without a table of its own gets.
inline constexpr std::string_view kFallbackLanguage = "en";

// "zh" and every language with a table ("en", ...).
std::vector<std::string> AvailableLanguages();
// Makes `code` the language of every later Tr(); false (and nothing changed)
// for a code AvailableLanguages() does not list. Set once at start, before
// any thread that shows texts.
bool SetLanguage(std::string_view code);
std::string CurrentLanguage();

// The language a system's UI language or locale name calls for: the system's
// own texts for Chinese and for the C/POSIX locale (or none), a language with
// a table of its own for itself, English for all others. Takes POSIX locale
// names ("de_DE.UTF-8", "C") and Windows' ("zh-CN", "en-US").
std::string ChooseLanguage(std::string_view uiLanguage);

// The translation of `source` (in `context`) into the current language, or
// `source` itself. lupdate reads calls of Tr like QCoreApplication::translate.
std::string Tr(const char* context, const char* source);

// `pattern` with %1 ... %9 replaced by `args`, in one pass: a value that
// holds "%2" stays as it is.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace qx
