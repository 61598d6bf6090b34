// The backend contract through libusb, on umockdev's simulated bus.
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "LibusbRig.h"
#include "support/BackendConformance.h"

namespace qx::test {
namespace {

struct LibusbConformanceRig {
  // Plugs the board in and waits until libusb lists it.
  std::string Plug(const std::string& board) {
    std::set<std::string> known;
    for (const auto& present : backend->PresentInterfaces()) known.insert(present.path);
    const std::string sysPath = bed.Add({board, std::to_string(++port)});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& present : backend->PresentInterfaces())
        if (!known.count(present.path)) return sysPaths[present.path] = sysPath, present.path;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "libusb never listed " << board;
    return {};
  }
  void Pull(const std::string& path) { bed.Remove(sysPaths.at(path)); }

  UsbTestbed bed;  // before libusb starts
  std::shared_ptr<IUsbBackend> backend = StartLibusb();
  std::map<std::string, std::string> sysPaths;  // the backend's path -> the bed's
  int port = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Libusb, BackendConformance, ::testing::Types<LibusbConformanceRig>);

}  // namespace
}  // namespace qx::test
