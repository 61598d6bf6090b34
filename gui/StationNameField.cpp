/*
 * A labelled line edit filled from the settings at construction and written back when Remember is
 * called; Name and Remember both trim the text, so a field of blanks counts as empty.
 */
#include "StationNameField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include "production/StationReporter.h"

namespace {

const QString kNameKey = QStringLiteral("records/station");

}  // namespace

CStationNameField::CStationNameField(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(tr("Station:"), this));
  layout->addWidget(m_edit);
  m_edit->setObjectName(QStringLiteral("stationNameEdit"));
  // Asked with an empty name, StationName gives the default, which Qt shows only while the field
  // is empty.
  m_edit->setPlaceholderText(QString::fromStdString(qx::StationName({})));
  m_edit->setToolTip(tr("This station's name in the line view"));
  m_edit->setText(QSettings().value(kNameKey).toString());
}

std::string CStationNameField::Name() const { return m_edit->text().trimmed().toStdString(); }

void CStationNameField::Remember() { QSettings().setValue(kNameKey, m_edit->text().trimmed()); }

void CStationNameField::SetEditable(bool editable) { m_edit->setEnabled(editable); }
