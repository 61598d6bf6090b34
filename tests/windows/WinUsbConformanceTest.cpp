// The backend contract through the WinUSB backend, on the fake Windows system.
#include <chrono>

#include "FakeWinUsbSystem.h"
#include "support/BackendConformance.h"
#include "usb/backends/WinUsbBackend.h"

namespace qx::test {
namespace {

struct WinUsbConformanceRig {
  std::string Plug(const std::string& board) {
    FakeBoard fake;
    fake.description = board;
    fake.port = ++port;
    const std::string path = system->Plug(fake);
    Settle();
    return path;
  }
  void Pull(const std::string& path) {
    system->Pull(path);
    Settle();
  }
  void Settle() {
    system->WaitForAnnouncements();
    winUsb->WaitForEvents();
  }

  std::shared_ptr<FakeWinUsbSystem> system = std::make_shared<FakeWinUsbSystem>();
  // A second opening of a board that just arrived is refused after this short
  // wait for its driver; a stall's grace for a removal notice passes once the
  // system has delivered its notices.
  std::shared_ptr<WinUsbBackend> winUsb = WinUsbBackend::Create(system, [this] {
    WinUsbBackendOptions options{std::chrono::milliseconds(100), std::chrono::milliseconds(5)};
    options.pause = [system = system](std::chrono::milliseconds) { system->WaitForAnnouncements(); };
    return options;
  }());
  std::shared_ptr<IUsbBackend> backend = winUsb;
  int port = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(WinUsb, BackendConformance, ::testing::Types<WinUsbConformanceRig>);

}  // namespace
}  // namespace qx::test
