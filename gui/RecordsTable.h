#pragma once
// The production page's table of the last records, newest first.
#include "production/BoardRecord.h"

class QTableWidget;

void SetUpRecordsTable(QTableWidget* table);
// Puts the record on top and drops the oldest rows past the table's keep.
void AddRecordRow(QTableWidget* table, const qx::BoardRecord& record);
