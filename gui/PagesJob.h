#pragma once
// What the firmware and OSD pages would burn, made into a job: the production
// page's one input when no job file is opened, and what Save Job… writes.
#include <QString>

#include <functional>
#include <optional>

#include "production/JobFile.h"

struct PagesSettings {
  QString firmwareFile;  // the file the firmware page loaded; empty: none
  qx::FirmwareOptions options;
  qx::OsdFiles osd;  // as the OSD page names them; empty paths when not chosen
};
using PagesSettingsSource = std::function<PagesSettings()>;

// The pages' settings as a job. `folder` empty: a job not saved, naming each
// file by its full path; else named relative to that folder, which must hold them.
std::optional<qx::JobFile> JobFromPages(const PagesSettings& settings, bool withOsd, const QString& folder,
                                        QString& error);
