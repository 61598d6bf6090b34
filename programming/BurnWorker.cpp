// The Burn button: the burn's own copy of the page's state, its worker thread,
// and the frame that enables the page again at the end.
#include "programming/CFWUpdate.h"
#include "programming/DialogInt.h"

namespace qx {

void CFWUpdate::OnBnClickedBurn() {
  if (IsBurning()) return;
  JoinBurn();
  if (DialogInt(m_view.PacketSizeText()) == 0) m_view.SetPacketSizeText("32");
  // The image is shared and never changed: a new file gets a new buffer. A
  // product that prepares one checksum writes the other one's last value.
  FwPageData burn = *this;
  m_burning = true;
  try {
    m_worker = std::thread([this, burn = std::move(burn), progress = m_onProgress, pid = m_device.m_wPid,
                            openings = m_nDeviceOpenings.load()]() mutable {
      BurnWorker(std::move(burn), std::move(progress), pid, openings);
    });
  } catch (...) {
    m_burning = false;
    m_view.MessageBox(BurnExceptionMessage());
    m_view.BurnEnded(false);  // no worker will say it, and the window waits for it
  }
}

void CFWUpdate::TakeBurnResults(const FwPageData& burn, const FwBurnResult& result, unsigned openings) {
  // A device opened during the burn has set the product flags and the memory
  // size for itself; the burn's older values must not overwrite them.
  if (m_nDeviceOpenings == openings) {
    m_bPid2207 = burn.m_bPid2207;
    m_bPid2404 = burn.m_bPid2404;
    m_bPid2202 = burn.m_bPid2202;
    m_bPid8846 = burn.m_bPid8846;
    m_nMemSize = burn.m_nMemSize;
  }
  m_bVerifyCrc = burn.m_bVerifyCrc;
  m_bLargeImage = burn.m_bLargeImage;
  m_byCrc8 = burn.m_byCrc8;
  m_byCrc8Alt = burn.m_byCrc8Alt;
  m_dwCrc32 = burn.m_dwCrc32;
  m_byCrcRead = burn.m_byCrcRead;
  m_dwCrc32Read = burn.m_dwCrc32Read;
  m_readings = burn.m_readings;
  m_result = result;
  m_bBurnCompleted = result.Completed();
}

void CFWUpdate::BurnWorker(FwPageData burn, FwBurnProgress progress, WORD productId, unsigned openings) {
  FwBurnContext ctx{m_device, m_waits, m_view, productId, &progress};
  FwBurnResult result;
  try {
    result = RunFirmwareBurn(ctx, burn);
  } catch (...) {
    // Past the sequence's own handler: the page's frame failed.
    try {
      m_view.MessageBox(BurnExceptionMessage());
    } catch (...) {
    }
  }
  // The end is one ordered step. The page's members get the results while
  // nothing on the page can reach them, the page is free for a new burn before
  // it can be pressed again, and the view hears of the end last of all.
  TakeBurnResults(burn, result, openings);
  const bool completed = m_bBurnCompleted;
  m_burning = false;
  try {
    m_view.ShowProgress(false);
    m_view.EnablePage(true);
  } catch (...) {
  }
  try {
    m_view.BurnEnded(completed);
  } catch (...) {
  }
}

void CFWUpdate::JoinBurn() {
  if (m_worker.joinable()) m_worker.join();
}

}  // namespace qx
