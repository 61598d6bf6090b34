#pragma once
// The Display Data panel: the image's rows of the data dump, each formatted
// from the image when it comes into view. A 16 MiB image is a million rows;
// turned into text at once it froze the window for seconds and took many
// times the image's memory.
#include <QAbstractListModel>
#include <QListView>

#include <cstdint>
#include <memory>
#include <vector>

using DataDumpImage = std::shared_ptr<const std::vector<std::uint8_t>>;

class CDataDumpModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  void SetImage(DataDumpImage image);
  const DataDumpImage& Image() const { return m_image; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  DataDumpImage m_image;  // shared with the page, never changed
};

class CDataDumpView : public QListView {
  Q_OBJECT

 public:
  explicit CDataDumpView(QWidget* parent = nullptr);

  // Null empties the panel.
  void SetImage(DataDumpImage image);
  CDataDumpModel* Model() const { return m_model; }
  // The selected rows as the panel's text: joined by line breaks, in order.
  QString SelectedText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CDataDumpModel* m_model;
};
