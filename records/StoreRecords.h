#pragma once
// A batch into the database, one refused record never holding back the rest.
#include <functional>
#include <string>
#include <vector>

#include "records/RecordsDb.h"

namespace qx {

// Stores the batch; when the server refuses a record for its own values, the
// records are stored one by one and each refused one goes to `refused` with
// the server's words. False only when the database failed otherwise (then
// nothing may be taken as stored, and the batch is to be sent again).
// `whileStoring` as for RecordsDb::Insert.
bool StoreRecords(RecordsDb& db, const std::vector<JournalRecord>& records, std::size_t& added,
                  const std::function<void(const JournalRecord& record, const std::string& why)>& refused,
                  DbError& error, const std::function<void()>& whileStoring = {});

}  // namespace qx
