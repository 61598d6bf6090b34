#pragma once
// A finished journal (an old one, another PC's) read whole, in batches of
// records; every line that is not a record is named, never dropped unseen.
#include <functional>
#include <string>
#include <vector>

#include "records/JournalRecord.h"

namespace qx {

// A batch stays far below the server's limit of a message, however long its lines.
inline constexpr std::size_t kBatchBytes = 8 << 20;

// `onBatch` gets each batch (false stops the reading); `onUnparsed` gets
// "file:line: why" for each line that is not a record. False with `error`
// when the file cannot be read.
bool ReadJournalInBatches(const std::string& path, std::size_t batchRecords,
                          const std::function<bool(std::vector<JournalRecord>&)>& onBatch,
                          const std::function<void(const std::string&)>& onUnparsed, std::string& error);

}  // namespace qx
