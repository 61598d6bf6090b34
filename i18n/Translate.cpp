/*
 * Looks texts up in the generated tables and keeps the table in force. SetLanguage stores it in
 * g_table, with null for the system's own texts, and Tr and CurrentLanguage load that pointer once
 * per call. ChooseLanguage only maps a locale name to a code and changes nothing.
 */
#include "i18n/Translate.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "i18n/TranslationTable.h"

namespace qx {
namespace {

// Null: the system's own texts.
std::atomic<const i18n::TranslationTable*> g_table{nullptr};

const i18n::TranslationTable* FindTable(std::string_view code) {
  for (std::size_t i = 0; i < i18n::kTranslationTableCount; ++i)
    if (code == i18n::kTranslationTables[i].language) return &i18n::kTranslationTables[i];
  return nullptr;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, so each byte is taken as
  // unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

std::vector<std::string> AvailableLanguages() {
  std::vector<std::string> codes{std::string(kSystemLanguage)};
  for (std::size_t i = 0; i < i18n::kTranslationTableCount; ++i)
    codes.emplace_back(i18n::kTranslationTables[i].language);
  return codes;
}

bool SetLanguage(std::string_view code) {
  if (code == kSystemLanguage) {
    g_table = nullptr;
    return true;
  }
  const auto* table = FindTable(code);
  if (!table) return false;
  g_table = table;
  return true;
}

std::string CurrentLanguage() {
  const auto* table = g_table.load();
  return table ? table->language : std::string(kSystemLanguage);
}

std::string ChooseLanguage(std::string_view uiLanguage) {
  const std::string locale = LowerCase(uiLanguage);
  if (locale.empty() || locale == "c" || locale == "posix" || locale.starts_with("c."))
    return std::string(kSystemLanguage);
  // "pt_BR.UTF-8@euro", "zh-Hans-CN": the language is what comes before the region.
  const std::string language = locale.substr(0, locale.find_first_of("_-.@"));
  // Tested before the tables: without a table for "zh", "zh-CN" would otherwise end at the English
  // fallback.
  if (language == kSystemLanguage) return std::string(kSystemLanguage);
  if (FindTable(language)) return language;
  return std::string(kFallbackLanguage);
}

std::string Tr(const char* context, const char* source) {
  const auto* table = g_table.load();
  if (!table) return source;
  for (std::size_t i = 0; i < table->count; ++i) {
    const auto& entry = table->entries[i];
    // Both strings must match, since one source text may be translated differently in another
    // context.
    if (std::strcmp(entry.source, source) == 0 && std::strcmp(entry.context, context) == 0) return entry.translation;
  }
  return source;
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool marker = pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9';
    // A marker with no argument gets args.size() as its index and is copied as plain text: with
    // two arguments, "%1/%3" becomes the first argument followed by "/%3".
    const std::size_t index = marker ? static_cast<std::size_t>(pattern[i + 1] - '1') : args.size();
    if (index < args.size()) {
      text += *(args.begin() + index);
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

}  // namespace qx
