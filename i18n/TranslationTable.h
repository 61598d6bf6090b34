#pragma once
// The shape of the tables generated from translations/*.ts at build time
// (translations/CoreTable.cmake writes them; Translate.cpp reads them).
#include <cstddef>

namespace qx::i18n {

struct TranslationEntry {
  const char* context;
  const char* source;       // the system's own text, UTF-8
  const char* translation;  // UTF-8
};

struct TranslationTable {
  const char* language;  // "en", from the file name qx_en.ts
  const TranslationEntry* entries;
  std::size_t count;
};

extern const TranslationTable kTranslationTables[];
extern const std::size_t kTranslationTableCount;

}  // namespace qx::i18n
