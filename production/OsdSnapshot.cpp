/*
 * Reads the OSD files in order and gives up at the first that fails, so a returned snapshot has
 * every entry filled.
 */
#include "production/OsdSnapshot.h"

#include "osd/OsdFileLoader.h"
#include "production/BurnJob.h"
#include "production/InputFiles.h"
#include "common/Sha256.h"

namespace qx {

std::shared_ptr<const OsdSnapshot> OsdSnapshot::Take(const OsdFiles& files, std::string& error) {
  auto snapshot = std::make_shared<OsdSnapshot>();
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    const std::string& path = files.files[i];
    if (!CheckReadable(path, error)) return nullptr;
    OsdFileText read = ReadOsdFileBytes(path);
    if (!read.failure.empty()) {
      error = WithShownName(read.failure, path);
      return nullptr;
    }
    snapshot->texts[i] = OsdTextFromBytes(read.text);
    if (snapshot->texts[i].empty()) {
      // The OSD page would refuse the burn on every board ("请先选择升级的文件").
      error = ShownName(path) + ": no OSD data in the file";
      return nullptr;
    }
    snapshot->sources[i] = path;
    // The digest covers the raw bytes of the same read that gave the text, so a file changed
    // meanwhile cannot make the two disagree.
    snapshot->sha256[i] = Sha256Hex({reinterpret_cast<const std::uint8_t*>(read.text.data()), read.text.size()});
  }
  return snapshot;
}

}  // namespace qx
