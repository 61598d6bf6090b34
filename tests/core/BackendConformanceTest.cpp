// The backend contract on emulated boards.
#include "support/BackendConformance.h"

#include "emulator/BoardDescription.h"
#include "usb/backends/EmulatedBackend.h"

namespace qx::test {
namespace {

struct EmulatedRig {
  std::string Plug(const std::string& board) {
    auto spec = *ParseBoardDescription(board).spec;
    // Ports count up from 1 and override the description's own, so two boards of the same
    // description still differ.
    spec.port = ++port;
    return emulated->AddBoard(spec);
  }
  void Pull(const std::string& path) { emulated->RemoveBoard(path); }

  std::shared_ptr<EmulatedBackend> emulated = std::make_shared<EmulatedBackend>();
  // The same object as `emulated`, whose initializer must run first; what Plug and Pull change
  // shows here.
  std::shared_ptr<IUsbBackend> backend = emulated;
  int port = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Emulated, BackendConformance, ::testing::Types<EmulatedRig>);

}  // namespace
}  // namespace qx::test
