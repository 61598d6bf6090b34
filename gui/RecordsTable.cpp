#include "RecordsTable.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "JobSummary.h"

namespace {

// The context of this file's texts for the translations.
class RecordsTable {
  Q_DECLARE_TR_FUNCTIONS(RecordsTable)
};

constexpr int kRecordRows = 100;
constexpr int kResultColumn = 3;

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void SetUpRecordsTable(QTableWidget* table) {
  table->setColumnCount(6);
  table->setHorizontalHeaderLabels({RecordsTable::tr("Time"), RecordsTable::tr("Board"), RecordsTable::tr("Serial"),
                                    RecordsTable::tr("Result"), RecordsTable::tr("Seconds"),
                                    RecordsTable::tr("Reason")});
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(18);
  table->horizontalHeader()->setStretchLastSection(true);
  for (int column : {0, 3, 4}) table->setColumnWidth(column, 64);
  for (int column : {1, 2}) table->setColumnWidth(column, 140);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void AddRecordRow(QTableWidget* table, const qx::BoardRecord& record) {
  table->insertRow(0);
  const QStringList cells = {RecordTime(record), FromUtf8(record.boardName), FromUtf8(record.serial),
                             record.passed ? RecordsTable::tr("PASS") : RecordsTable::tr("FAIL"),
                             QString::number(record.seconds, 'f', 1), FromUtf8(record.reason)};
  for (int column = 0; column < cells.size(); ++column) {
    auto* item = new QTableWidgetItem(cells[column]);
    if (column == kResultColumn) item->setForeground(record.passed ? QColor(0, 128, 0) : QColor(200, 0, 0));
    table->setItem(0, column, item);
  }
  if (table->rowCount() > kRecordRows) table->setRowCount(kRecordRows);
}
