/*
 * Turns the settings held by the firmware and OSD pages into one job, or gives none and a text
 * saying why. Missing choices are looked for before a file is described, so the user is told which
 * page to visit. Describe then takes the files in turn, and the first failure ends the work with
 * no part of a job returned.
 */
#include "PagesJob.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace {

// The context of this file's texts for the translations.
class PagesJob {
  Q_DECLARE_TR_FUNCTIONS(PagesJob)
};

// The file described as the job names it; a job not saved names it by its full path.
std::optional<qx::JobFileRef> Describe(const std::string& file, const QString& folder, QString& error) {
  const QFileInfo info(QString::fromStdString(file));
  const QString base = folder.isEmpty() ? info.absolutePath() : folder;
  std::string problem;
  auto ref = qx::DescribeJobFile(file, base.toStdString(), problem);
  if (!ref) {
    error = QString::fromStdString(problem);
    return std::nullopt;
  }
  // Replaces the name DescribeJobFile gave relative to the file's own folder: with no job folder
  // to resolve it against, only the full path finds the file again.
  if (folder.isEmpty()) ref->file = info.absoluteFilePath().toStdString();
  return ref;
}

}  // namespace

std::optional<qx::JobFile> JobFromPages(const PagesSettings& settings, bool withOsd, const QString& folder,
                                        QString& error) {
  if (settings.firmwareFile.isEmpty()) {
    error = PagesJob::tr("Open a firmware file on the FW Update page first.");
    return std::nullopt;
  }
  if (withOsd && std::any_of(settings.osd.files.begin(), settings.osd.files.end(),
                             [](const std::string& f) { return f.empty(); })) {
    error = PagesJob::tr("Open the three OSD files on the OSD Update page first.");
    return std::nullopt;
  }
  qx::JobFile job;
  job.name = PagesJob::tr("the pages' settings").toStdString();
  job.options = settings.options;
  job.folder = folder.toStdString();
  auto firmware = Describe(settings.firmwareFile.toStdString(), folder, error);
  if (!firmware) return std::nullopt;
  job.firmware = *firmware;
  // Without OSD the job's osd stays unset, and ProductionPage reads that as a job that burns
  // firmware alone.
  if (withOsd) {
    std::array<qx::JobOsdFile, 3> osd;
    for (std::size_t i = 0; i < osd.size(); ++i) {
      auto ref = Describe(settings.osd.files[i], folder, error);
      if (!ref) return std::nullopt;
      osd[i] = {*ref, settings.osd.addresses[i]};
    }
    job.osd = osd;
  }
  return job;
}
