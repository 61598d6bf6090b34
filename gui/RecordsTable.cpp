/*
 * Keeps the records in the table widget alone, with no list beside it: the border between failures
 * and passes is found by reading the result cells from the top. This holds as long as AddRecordRow
 * is what fills the rows and nothing else reorders them. SetUpRecordsTable must run first, since
 * it creates the columns.
 */
#include "RecordsTable.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "JobSummary.h"
#include "usb/BoardLocation.h"

namespace {

// The context of this file's texts for the translations.
class RecordsTable {
  Q_DECLARE_TR_FUNCTIONS(RecordsTable)
};

constexpr int kRecordRows = 100;
// The header labels and the cells of a new row follow this order.
enum Column { kTime, kSlot, kBoard, kSerial, kResult, kSeconds, kReason, kDetail, kColumns };

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Counts the unbroken run of failures at the top, comparing with the same translated text that
// AddRecordRow writes. With FAIL, FAIL, PASS it gives 2, so a new pass goes in at row 2, above the
// older pass.
int FailedRows(const QTableWidget* table) {
  int rows = 0;
  while (rows < table->rowCount() && table->item(rows, kResult) && table->item(rows, kResult)->text() == RecordsTable::tr("FAIL")) ++rows;
  return rows;
}

}  // namespace

void SetUpRecordsTable(QTableWidget* table) {
  table->setColumnCount(kColumns);
  table->setHorizontalHeaderLabels({RecordsTable::tr("Time"), RecordsTable::tr("Slot"), RecordsTable::tr("Board"), RecordsTable::tr("Serial"), RecordsTable::tr("Result"), RecordsTable::tr("Seconds"),
                                    RecordsTable::tr("Reason"), RecordsTable::tr("Detail")});
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(18);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setColumnWidth(kTime, 64);
  for (int column : {kResult, kSeconds}) table->setColumnWidth(column, 56);
  for (int column : {kSlot, kBoard, kSerial}) table->setColumnWidth(column, 100);
  table->setColumnWidth(kReason, 130);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void AddRecordRow(QTableWidget* table, const qx::BoardRecord& record) {
  // A failure must not scroll out of sight behind the passes that follow it.
  const int row = record.passed ? FailedRows(table) : 0;
  table->insertRow(row);
  const QStringList cells = {RecordTime(record),
                             FromUtf8(record.location.empty() ? "-" : qx::SlotName(record.location)),
                             FromUtf8(record.boardName),
                             FromUtf8(record.serial),
                             record.passed ? RecordsTable::tr("PASS") : RecordsTable::tr("FAIL"),
                             QString::number(record.seconds, 'f', 1),
                             FromUtf8(record.reason),
                             FromUtf8(record.detail)};
  // Sorting must stay off, or Qt could move the row while its cells are being filled.
  for (int column = 0; column < cells.size(); ++column) {
    auto* item = new QTableWidgetItem(cells[column]);
    if (column == kResult) item->setForeground(record.passed ? QColor(0, 128, 0) : QColor(200, 0, 0));
    if (column == kDetail || column == kReason) item->setToolTip(cells[column]);
    table->setItem(row, column, item);
  }
  // One row is added per call, so removing one is enough. The last row is the oldest pass while
  // there is one; with 100 failures a new pass lands at row 100 and is removed at once.
  if (table->rowCount() > kRecordRows) table->removeRow(table->rowCount() - 1);
}
