cmake_minimum_required(VERSION 3.25)
# Writes the core's translation tables (a C++ source) from the .ts files:
#   cmake -DOUTPUT=file.cpp -DTS_FILES="a.ts|b.ts" -P CoreTable.cmake
# Each file's language is its name's last part (qx_en.ts: "en"). Only finished
# translations that change the text go in; any other stays the system's own.
include(${CMAKE_CURRENT_LIST_DIR}/TsMessages.cmake)

function(qx_cxx_literal text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  # "??x" would be read as a trigraph by older compilers.
  string(REPLACE "??" "?\" \"?" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(qx_table_entry context source translation type)
  # A text that stays as it is needs no entry: Tr() gives the source then.
  if(NOT type STREQUAL "" OR translation STREQUAL "" OR translation STREQUAL source)
    return()
  endif()
  qx_cxx_literal("${context}" context)
  qx_cxx_literal("${source}" source)
  qx_cxx_literal("${translation}" translation)
  set(entries "${entries}    {${context}, ${source}, ${translation}},\n" PARENT_SCOPE)
endfunction()

set(code "// Generated from translations/*.ts by translations/CoreTable.cmake: edit the .ts files.\n")
string(APPEND code "#include \"i18n/TranslationTable.h\"\n\nnamespace qx::i18n {\nnamespace {\n\n")
string(REPLACE "|" ";" TS_FILES "${TS_FILES}")
set(tables "")
set(index 0)
foreach(ts_file IN LISTS TS_FILES)
  get_filename_component(name "${ts_file}" NAME_WE)
  string(REGEX REPLACE "^[^_]*_" "" language "${name}")
  set(entries "")
  qx_ts_for_each_message("${ts_file}" qx_table_entry)
  string(APPEND code "const TranslationEntry kEntries${index}[] = {\n${entries}    {nullptr, nullptr, nullptr}};\n\n")
  string(APPEND tables "    {\"${language}\", kEntries${index}, sizeof kEntries${index} / sizeof kEntries${index}[0] - 1},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND code "}  // namespace\n\nconst TranslationTable kTranslationTables[] = {\n${tables}    {nullptr, nullptr, 0}};\n")
string(APPEND code "const std::size_t kTranslationTableCount = ${index};\n\n}  // namespace qx::i18n\n")

# Rewritten only when it changes, so the core is not rebuilt for nothing.
file(WRITE "${OUTPUT}.new" "${code}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
