#pragma once
// The production page's station name: how the line view names this station
// in its row of the records database. Kept in the settings; left empty it is
// the default every station takes (QX_STATION_NAME, else the host's name),
// which the field shows greyed.
#include <QWidget>

#include <string>

class QLineEdit;

class CStationNameField : public QWidget {
  Q_OBJECT

 public:
  explicit CStationNameField(QWidget* parent = nullptr);

  // As typed; empty: the default name.
  std::string Name() const;
  // Keeps the typed name for the next start.
  void Remember();
  void SetEditable(bool editable);

 private:
  QLineEdit* m_edit;
};
