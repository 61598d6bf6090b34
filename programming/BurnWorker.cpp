// The Burn button: the burn's own copy of the page, its worker thread, and the
// frame that disables the page for the burn and enables it again at the end.
#include <exception>

#include "programming/CFWUpdate.h"
#include "programming/DialogInt.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

std::string ExceptionMessage() { return Tr("CFWUpdate", "发生异常错误"); }

}  // namespace

void CFWUpdate::OnBnClickedBurn() {
  if (IsBurning()) return;
  JoinBurn();
  if (DialogInt(m_view.PacketSizeText()) == 0) m_view.SetPacketSizeText("32");
  auto burn = MakeBurnCopy();
  m_burning = true;
  try {
    m_worker = std::thread([this, burn = std::move(burn)] { BurnWorker(*burn); });
  } catch (...) {
    m_burning = false;
    m_view.MessageBox(ExceptionMessage());
    m_view.BurnEnded(false);  // no worker will say it, and the window waits for it
  }
}

std::unique_ptr<CFWUpdate> CFWUpdate::MakeBurnCopy() const {
  auto burn = std::make_unique<CFWUpdate>(m_device, m_view, m_waits);
  burn->m_wBurnPid = ProductId();
  burn->m_nDeviceOpenings = m_nDeviceOpenings.load();
  burn->m_wChipCode = m_wChipCode;
  burn->m_pImage = m_pImage;  // shared and never changed: a new file gets a new buffer
  burn->m_nImageLen = m_nImageLen;
  burn->m_nPadRemainder = m_nPadRemainder;
  burn->m_bVerMarker = m_bVerMarker;
  burn->m_bLargeImage = m_bLargeImage;
  burn->m_nMemSize = m_nMemSize;
  burn->m_nMemSizeSel = m_nMemSizeSel;
  burn->m_strMemSize = m_strMemSize;
  burn->m_nCrcType = m_nCrcType;
  burn->m_nCrcSel = m_nCrcSel;
  burn->m_nBurnType = m_nBurnType;
  burn->m_nBurnTypeSel = m_nBurnTypeSel;
  burn->m_bPid8846 = m_bPid8846;
  // A product that prepares one checksum writes the other one's last value.
  burn->m_byCrc8 = m_byCrc8;
  burn->m_byCrc8Alt = m_byCrc8Alt;
  burn->m_dwCrc32 = m_dwCrc32;
  burn->m_byCrcRead = m_byCrcRead;
  burn->m_dwCrc32Read = m_dwCrc32Read;
  burn->m_onProgress = m_onProgress;
  return burn;
}

void CFWUpdate::TakeBurnResults(const CFWUpdate& burn) {
  // A device opened during the burn has set the product flags and the memory
  // size for itself; the burn's older values must not overwrite them.
  if (m_nDeviceOpenings == burn.m_nDeviceOpenings) {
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
  m_bBurnCompleted = burn.m_bBurnCompleted;
  m_readings = burn.m_readings;
  m_result = burn.m_result;
}

void CFWUpdate::BurnWorker(CFWUpdate& burn) {
  try {
    burn.RunBurn();
  } catch (...) {
    // Past the sequence's own handler: the check or the page's frame failed.
    burn.m_bBurnCompleted = false;
    burn.FinishResult();
    try {
      m_view.MessageBox(ExceptionMessage());
    } catch (...) {
    }
  }
  // The end is one ordered step. The page's members get the results while
  // nothing on the page can reach them, the page is free for a new burn before
  // it can be pressed again, and the view hears of the end last of all.
  TakeBurnResults(burn);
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

void CFWUpdate::RunBurn() {
  m_bBurnCompleted = false;
  m_readings = {};
  m_result = {};
  m_burnFirstTransfer = m_device.TransferCount() + 1;
  EnterStage(FwBurnStage::Check);
  m_bPid2207 = m_bPid2404 = m_bPid2202 = 0;
  if (!PreBurnCheck()) {
    FinishResult();
    return;
  }
  m_view.EnablePage(false);
  m_view.ShowProgress(true);
  try {
    BurnFirmware();
  } catch (...) {
    m_bBurnCompleted = false;
    m_view.MessageBox(ExceptionMessage());
  }
  FinishResult();
}

}  // namespace qx
