#include "DataDumpView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelection>
#include <QKeyEvent>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/DataDump.h"

void CDataDumpModel::SetImage(DataDumpImage image) {
  beginResetModel();
  m_image = std::move(image);
  endResetModel();
}

int CDataDumpModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !m_image) return 0;
  // Images are capped far below the rows an int can count.
  return static_cast<int>(qx::DataDumpRowCount(m_image->size()));
}

QVariant CDataDumpModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !m_image || !index.isValid()) return {};
  return QString::fromStdString(qx::FormatDataDumpRow(*m_image, static_cast<std::size_t>(index.row())));
}

CDataDumpView::CDataDumpView(QWidget* parent) : QListView(parent), m_model(new CDataDumpModel(this)) {
  // Every row has the same height: the view then lays out a million rows
  // without asking for each one's size.
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setTextElideMode(Qt::ElideNone);  // cut at the edge, as a text panel does
  setModel(m_model);
}

void CDataDumpView::SetImage(DataDumpImage image) { m_model->SetImage(std::move(image)); }

QString CDataDumpView::SelectedText() const {
  const auto& image = m_model->Image();
  if (!image) return {};
  // By ranges, not by index: Ctrl+A on a large image selects a million rows.
  std::vector<std::pair<int, int>> ranges;
  for (const QItemSelectionRange& range : selectionModel()->selection()) ranges.emplace_back(range.top(), range.bottom());
  std::sort(ranges.begin(), ranges.end());
  std::string text;
  bool first = true;
  for (const auto& [top, bottom] : ranges) {
    for (int row = top; row <= bottom; ++row) {
      if (!std::exchange(first, false)) text += '\n';
      text += qx::FormatDataDumpRow(*image, static_cast<std::size_t>(row));
    }
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void CDataDumpView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    QGuiApplication::clipboard()->setText(SelectedText());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}
