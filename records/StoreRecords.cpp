/*
 * Tries the whole batch in one Insert, and only on DbFailure::Rejected goes through it again
 * record by record.
 */
#include "records/StoreRecords.h"

namespace qx {

bool StoreRecords(RecordsDb& db, const std::vector<JournalRecord>& records, std::size_t& added,
                  const std::function<void(const JournalRecord& record, const std::string& why)>& refused,
                  DbError& error, const std::function<void()>& whileStoring) {
  if (db.Insert(records, added, error, whileStoring)) return true;
  if (error.kind != DbFailure::Rejected) return false;
  // Drops whatever the refused batch left in the count.
  added = 0;
  for (const auto& record : records) {
    std::size_t one = 0;
    DbError why;
    if (db.Insert({record}, one, why)) {
      added += one;
      continue;
    }
    if (why.kind != DbFailure::Rejected) {
      error = why;
      return false;
    }
    if (refused) refused(record, why.message);
  }
  // `error` still holds the batch's rejection, which a true return must not carry.
  error = {};
  return true;
}

}  // namespace qx
