/*
 * Builds the short texts that describe a programming job and the clock time of a record. Both
 * DescribeJob overloads end in the same two helpers, one for the image and one for the options.
 * They differ in the source of the hash: one computes it from the file on disk, the other takes it
 * from the snapshot.
 */
#include "JobSummary.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>

#include "image/MemorySizes.h"
#include "production/ImageFacts.h"

namespace {

// The context of this file's texts for the translations.
class JobSummary {
  Q_DECLARE_TR_FUNCTIONS(JobSummary)
};

// Sixteen hex digits are the first 8 of the hash's 32 bytes.
constexpr int kShaDigits = 16;

// The file's length and the image's (what inspect prints), which differ for a .hex or .txt file.
QString ImageText(const QString& path, const std::string& loadPath, const QString& sha256) {
  // The facts come from loadPath and the displayed name from path: for a snapshot the operator
  // sees the source's name, but the lengths are those of the copy.
  const qx::ImageFacts facts = qx::ReadImageFacts(loadPath);
  QString text = QStringLiteral("%1, %2, SHA-256 %3")
                     .arg(QFileInfo(path).fileName(), QString::fromStdString(qx::LengthsText(facts)),
                          sha256.left(kShaDigits));
  // A failed load shows its own message, and a loaded image without a version marker shows the
  // fixed text. Only an image that passes both tests gets no warning.
  if (!facts.loaded || !facts.versionMarker)
    text += JobSummary::tr("; warning: %1")
                .arg(QString::fromStdString(facts.loaded ? qx::kNoVersionMarkerText : facts.loadMessage));
  return text;
}

QString OptionsText(const qx::FirmwareOptions& options, bool osd) {
  // An unset index becomes -1. That and any index past the end of the table read "by each chip",
  // so the table is indexed only within its bounds.
  const int mem = options.memIndex.value_or(-1);
  const bool knownMem = mem >= 0 && mem < static_cast<int>(qx::kMemorySizes.size());
  // An unset CRC index counts as 0, and only 1 reads as CRC32.
  QString text = JobSummary::tr("Memory %1, %2, %3")
                     .arg(knownMem ? QString::fromLatin1(qx::kMemorySizes[static_cast<std::size_t>(mem)].label)
                                   : JobSummary::tr("by each chip"),
                          options.crcIndex.value_or(0) == 1 ? QStringLiteral("CRC32") : QStringLiteral("CRC8"),
                          options.backup ? QStringLiteral("Backup") : QStringLiteral("Main"));
  if (osd) text += JobSummary::tr(", then the OSD files");
  return text;
}

}  // namespace

ProductionJobText DescribeJob(const QString& firmwareFile, const qx::FirmwareOptions& options, bool osd) {
  if (firmwareFile.isEmpty())
    return {JobSummary::tr("none: open a firmware file on the FW Update page"), OptionsText(options, osd)};
  QFile file(firmwareFile);
  // With no file or an unreadable one, the image text carries the reason and the options are still
  // described.
  if (!file.open(QIODevice::ReadOnly))
    return {JobSummary::tr("cannot read %1").arg(firmwareFile), OptionsText(options, osd)};
  // The hash covers the raw bytes of the file, so for a .hex file it is the hash of the text and
  // not of the decoded image.
  const QByteArray bytes = file.readAll();
  const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  return {ImageText(firmwareFile, firmwareFile.toStdString(), sha), OptionsText(options, osd)};
}

ProductionJobText DescribeJob(const qx::ImageSnapshot& image, const qx::FirmwareOptions& options, bool osd) {
  return {ImageText(QString::fromStdString(image.SourcePath()), image.CopyPath(), QString::fromStdString(image.Sha256())),
          OptionsText(options, osd)};
}

QString RecordTime(const qx::BoardRecord& record) {
  // A time ending in Z parses as UTC: 10:00:00Z shows as 18:00:00 at UTC+8. Text that does not
  // parse is shown unchanged.
  const QDateTime time = QDateTime::fromString(QString::fromStdString(record.time), Qt::ISODate);
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("HH:mm:ss")) : QString::fromStdString(record.time);
}
