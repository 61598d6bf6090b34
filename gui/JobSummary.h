#pragma once
// What the production page says about its job: the image (file name, length,
// SHA-256 prefix) and the options, and the time of a record as a table shows it.
#include <QString>

#include "production/BoardRecord.h"
#include "production/BurnJob.h"

struct ProductionJobText {
  QString image;
  QString options;
};

// From the file as it is on disk now (before Start).
ProductionJobText DescribeJob(const QString& firmwareFile, const qx::FirmwareOptions& options, bool osd);
// From the snapshot every board receives (after Start).
ProductionJobText DescribeJob(const qx::ImageSnapshot& image, const qx::FirmwareOptions& options, bool osd);
// The record's UTC time as local "HH:mm:ss".
QString RecordTime(const qx::BoardRecord& record);
