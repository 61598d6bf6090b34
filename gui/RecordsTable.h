#pragma once
// The production page's table of the last records: failures stay on top (the
// newest first) however many boards pass after them; passes follow, newest first.
#include "production/BoardRecord.h"

class QTableWidget;

void SetUpRecordsTable(QTableWidget* table);
// Puts the record at the top of its group and drops the oldest rows past the table's keep.
void AddRecordRow(QTableWidget* table, const qx::BoardRecord& record);
