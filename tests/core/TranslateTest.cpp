// The core's texts in the operator's language: which language a system's
// locale calls for, the generated English table, and placeholders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "i18n/SystemLanguage.h"
#include "i18n/TranslationTable.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

// Code points of Chinese writing, its punctuation and the full-width forms.
bool HasChinese(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Lead bytes E0 to EF open a three-byte sequence. Continuation bytes fall below that range, so
    // stepping one byte at a time never starts inside a character, and a sequence cut short at the
    // end is skipped, not read past.
    if (byte < 0xE0 || byte > 0xEF || i + 2 >= utf8.size()) continue;
    // Four bits come from the lead and six from each following byte: 读 is E8 AF BB, giving 0x8000
    // + 0xBC0 + 0x3B = 0x8BFB.
    const unsigned code = (byte & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                          (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
    if ((code >= 0x3000 && code <= 0x303F) || (code >= 0x3400 && code <= 0x9FFF) || (code >= 0xFF00 && code <= 0xFFEF))
      return true;
  }
  return false;
}

// Puts the system language back however the block is left, so a test cannot leave its language
// behind for the next one.
struct LanguageScope {
  explicit LanguageScope(const char* code) { EXPECT_TRUE(SetLanguage(code)); }
  ~LanguageScope() { SetLanguage(kSystemLanguage); }
};

// Empty, C and POSIX locales name no language and keep the system's texts, as does zh in either
// case and with either separator. The other locales here fall back to English.
TEST(TranslateTest, LocaleChoosesTheSystemsTextsEnglishOrItsOwnTable) {
  const struct {
    const char* locale;
    const char* language;
  } cases[] = {
      {"", "zh"},           {"C", "zh"},          {"POSIX", "zh"},      {"C.UTF-8", "zh"},
      {"zh_CN.UTF-8", "zh"}, {"zh_TW", "zh"},       {"zh-Hans-CN", "zh"}, {"ZH-cn", "zh"},
      {"en_US.UTF-8", "en"}, {"en-GB", "en"},       {"de_DE.UTF-8", "en"}, {"fr", "en"},
      {"ja-JP", "en"},       {"sr_RS@latin", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseLanguage(c.locale), c.language) << c.locale;
}

TEST(TranslateTest, SystemTextsStayAndEnglishReplacesEveryChineseText) {
  EXPECT_EQ(CurrentLanguage(), "zh");
  EXPECT_EQ(Tr("CUpdateOSD", "未选择任何文件"), "未选择任何文件");
  {
    LanguageScope english("en");
    EXPECT_EQ(CurrentLanguage(), "en");
    EXPECT_EQ(Tr("CUpdateOSD", "未选择任何文件"), "No file was chosen");
    EXPECT_EQ(Tr("CFWUpdate", "Please select a file"), "Please select a file");
    // The context is part of the key, so a known text under an unknown context comes back as it
    // was given.
    EXPECT_EQ(Tr("NoSuchContext", "未选择任何文件"), "未选择任何文件");
  }
  EXPECT_EQ(Tr("CUpdateOSD", "未选择任何文件"), "未选择任何文件");
  // A language without a table is refused and the current one stays in force.
  EXPECT_FALSE(SetLanguage("fr"));
  EXPECT_EQ(CurrentLanguage(), "zh");
}

TEST(TranslateTest, EnglishTableHasNoChineseAndKeepsEveryPlaceholder) {
  const i18n::TranslationTable* english = nullptr;
  for (std::size_t i = 0; i < i18n::kTranslationTableCount; ++i)
    if (std::string(i18n::kTranslationTables[i].language) == "en") english = &i18n::kTranslationTables[i];
  ASSERT_NE(english, nullptr);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_GT(english->count, 0u);
  for (std::size_t i = 0; i < english->count; ++i) {
    const auto& entry = english->entries[i];
    EXPECT_FALSE(HasChinese(entry.translation)) << entry.context << ": " << entry.translation;
    const std::string source = entry.source;
    // A marker lost in translation would silently drop its argument from the message.
    for (char n = '1'; n <= '9'; ++n) {
      const std::string marker{'%', n};
      if (source.find(marker) != std::string::npos) {
        EXPECT_NE(std::string(entry.translation).find(marker), std::string::npos) << entry.translation;
      }
    }
  }
  // Checks the detector itself: if it found nothing at all, the loop above would pass for any
  // table.
  EXPECT_TRUE(HasChinese("读取"));
  EXPECT_TRUE(HasChinese("Fail！"));
}

TEST(TranslateTest, FormatReplacesPlaceholdersOnce) {
  // The %2 brought in by the first argument must survive, so inserted text is not scanned again.
  EXPECT_EQ(FormatText("读取 %1 文件失败！%2", {"a%2b", "reason"}), "读取 a%2b 文件失败！reason");
  EXPECT_EQ(FormatText("%2 before %1", {"x", "y"}), "y before x");
  EXPECT_EQ(FormatText("100% of %1, %3", {"z"}), "100% of z, %3");
  EXPECT_EQ(FormatText("ends with %", {}), "ends with %");
}

#ifndef _WIN32
// The locale of messages as the C library picks it; LANGUAGE only where a
// locale is set at all.
TEST(TranslateTest, PosixLocaleVariablesInTheirOrder) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  // An optional keeps a variable that was unset apart from one set to an empty text.
  std::optional<std::string> saved[4];
  for (int i = 0; i < 4; ++i)
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
    const char* expected;
  } cases[] = {
      {"", "", "", "", ""},
      {"", "", "de_DE.UTF-8", "", "de_DE.UTF-8"},
      {"", "zh_CN.UTF-8", "de_DE.UTF-8", "", "zh_CN.UTF-8"},
      {"C", "zh_CN.UTF-8", "de_DE.UTF-8", "", "C"},
      {"", "", "de_DE.UTF-8", "fr:en", "fr"},
      {"C", "", "", "fr:en", "C"},
      {"", "", "", "fr", ""},
  };
  for (const auto& c : cases) {
    const char* values[] = {c.lcAll, c.lcMessages, c.lang, c.language};
    // An empty text in the table means the variable is unset, not set to nothing.
    for (int i = 0; i < 4; ++i) *values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    EXPECT_EQ(SystemUiLanguage(), c.expected) << c.lcAll << "|" << c.lcMessages << "|" << c.lang << "|" << c.language;
  }
  for (int i = 0; i < 4; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}
#endif

}  // namespace
}  // namespace qx
