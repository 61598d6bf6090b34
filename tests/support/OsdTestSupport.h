/*
 * Lets a test press the OSD page's buttons against an emulated board and then check what it sent
 * and showed. OsdRig opens the board through its base, then builds the page on a view that stores
 * each call and on waits that run on a manual clock. The waits write to the same trace as the
 * transfers, so delays and USB traffic appear in one sequence.
 */
#pragma once
// The OSD page on an emulated chip: a recording view, a manual clock, scratch files.
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "osd/CUpdateOSD.h"
#include "support/TestSupport.h"

namespace qx::test {

// The result subscripts three-element arrays unchecked, so a region's numeric value must stay
// within 0 to 2.
inline std::size_t Index(OsdRegion region) { return static_cast<std::size_t>(region); }

class RecordingOsdView : public IOsdPageView {
 public:
  void AppendLog(const std::string& text) override { log += text; }
  void MessageBox(const std::string& text) override { boxes.push_back(text); }
  void ShowProgress(bool visible) override { progressVisible = visible; }
  void SetProgressPos(int pos) override {
    progress = pos;
    progressHistory.push_back(pos);
  }
  std::string AddressText(OsdRegion region) override { return addresses[Index(region)]; }
  void SetPathText(OsdRegion region, const std::string& path) override { paths[Index(region)] = path; }

  std::string log;
  std::vector<std::string> boxes;
  bool progressVisible = false;
  int progress = 0;
  std::vector<int> progressHistory;
  std::array<std::string, 3> addresses{"54000", "60000", "68000"};
  std::array<std::string, 3> paths;
};

inline std::string OsdFixture(const std::string& name) { return std::string(QX_TEST_DATA_DIR) + "/osd/" + name; }

// A file in a fresh scratch folder, removed with it.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& content = {}) {
    // The process id keeps test programs running side by side apart, and the counter keeps files
    // within one program apart: process 4711 gets qx-osd-4711-0, then qx-osd-4711-1.
    static std::atomic<int> counter{0};
    m_dir = std::filesystem::temp_directory_path() /
            ("qx-osd-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_dir);
    // The unnamed stream closes at the end of this statement, so the content is on disk before
    // anyone opens the path.
    std::ofstream(Path(), std::ios::binary) << content;
  }
  ~ScratchFile() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  std::string Path() const { return (m_dir / "data.txt").string(); }
  std::string Dir() const { return m_dir.string(); }

 private:
  std::filesystem::path m_dir;
};

struct OsdRig : EmulatedRig {
  // The base has already listed and opened the board here, so clearing drops that traffic and the
  // trace starts empty.
  explicit OsdRig(const std::string& board = "pid=2404") : EmulatedRig({Board(board)}) { trace.Clear(); }

  // Opens the three fixture files as the Open buttons would, then forgets the set-up's trace.
  void LoadFixtures() {
    page.OnBnClickedOpenFile(OsdRegion::Color, OsdFixture("color.txt"));
    page.OnBnClickedOpenFile(OsdRegion::Cmd, OsdFixture("cmd.txt"));
    page.OnBnClickedOpenFile(OsdRegion::Font, OsdFixture("font.txt"));
    trace.Clear();
  }

  // Declared in order of dependence: waits needs the clock, and page needs view and waits.
  ManualClock clock;
  CWaits waits{clock, &trace};
  RecordingOsdView view;
  CUpdateOSD page{device, view, waits};
};

}  // namespace qx::test
