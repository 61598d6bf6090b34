#include "programming/CFWUpdate.h"

namespace qx {

CFWUpdate::CFWUpdate(CWinUsbDevice& device, IFwPageView& view, CWaits& waits)
    : m_device(device), m_view(view), m_waits(waits) {}

CFWUpdate::~CFWUpdate() { JoinBurn(); }

void CFWUpdate::JoinBurn() {
  if (m_worker.joinable()) m_worker.join();
}

}  // namespace qx
