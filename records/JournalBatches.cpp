/*
 * Reads a journal from its start to the size it had once opened, parsing each line and handing the
 * records on in batches. Lines that fail to parse go to `onUnparsed` and the reading goes on; a
 * false from `onBatch` ends it early, which still returns true.
 */
#include "records/JournalBatches.h"

#include "records/JournalReader.h"

namespace qx {

bool ReadJournalInBatches(const std::string& path, std::size_t batchRecords,
                          const std::function<bool(std::vector<JournalRecord>&)>& onBatch,
                          const std::function<void(const std::string&)>& onUnparsed, std::string& error) {
  JournalReader journal(path);
  if (!journal.Open(error)) return false;
  const std::uint64_t end = journal.Size();
  JournalPosition at;
  std::vector<JournalLine> lines;
  while (true) {
    // The last line is taken even without its line end.
    if (!journal.Read(at, end, batchRecords, kBatchBytes, true, lines, error)) return false;
    if (lines.empty()) return true;
    std::vector<JournalRecord> records;
    for (const auto& line : lines) {
      std::string why;
      // An empty line is no record and no loss either.
      if (line.text.empty()) continue;
      if (auto record = ParseJournalLine(line.text, why)) {
        record->line = line.number;
        records.push_back(std::move(*record));
      } else
        onUnparsed(path + ":" + std::to_string(line.number) + ": not a record (" + why + ")");
    }
    at = lines.back().next;
    // A batch without a single record is not handed on.
    if (!records.empty() && !onBatch(records)) return true;
  }
}

}  // namespace qx
