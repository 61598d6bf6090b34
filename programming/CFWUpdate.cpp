// The page's handlers: each calls the function that does its work, with the
// page's state and view.
#include "programming/CFWUpdate.h"

#include "programming/FwFitCheck.h"
#include "programming/FwPageSetup.h"
#include "programming/FwRequests.h"

namespace qx {

CFWUpdate::CFWUpdate(CWinUsbDevice& device, IFwPageView& view, CWaits& waits)
    : m_device(device), m_view(view), m_waits(waits) {}

// The worker thread uses `this`, so it has to finish before the members go. Destroying a
// std::thread that is still joinable would also end the program.
CFWUpdate::~CFWUpdate() { JoinBurn(); }

// Built anew for each handler, so it carries the product id the device has at that moment and an
// empty `said`. It has no progress callback.
FwBurnContext CFWUpdate::Context() { return {m_device, m_waits, m_view, m_device.m_wPid}; }

void CFWUpdate::InitPage() {
  auto ctx = Context();
  InitFwPage(ctx, *this);
}

BOOL CFWUpdate::SendCountN(int n) {
  auto ctx = Context();
  // The qx:: is needed: inside the class the plain name finds this member, which hides the free
  // function of the same name.
  return qx::SendCountN(ctx, n);
}

BOOL CFWUpdate::WriteDataByte(BYTE data) {
  auto ctx = Context();
  return qx::WriteDataByte(ctx, data);
}

BOOL CFWUpdate::WriteDataWord(const BYTE* bytes4) {
  auto ctx = Context();
  return qx::WriteDataWord(ctx, bytes4);
}

BOOL CFWUpdate::WriteDataPacket(const BYTE* bytes32) {
  auto ctx = Context();
  return qx::WriteDataPacket(ctx, bytes32);
}

BOOL CFWUpdate::EraseImageArea() {
  auto ctx = Context();
  return qx::EraseImageArea(ctx, *this);
}

BOOL CFWUpdate::EraseBlocks2202() {
  auto ctx = Context();
  return qx::EraseBlocks2202(ctx);
}

BOOL CFWUpdate::WriteCrc8() {
  auto ctx = Context();
  return qx::WriteCrc8(ctx, *this);
}

BOOL CFWUpdate::WriteCrc32() {
  auto ctx = Context();
  return qx::WriteCrc32(ctx, *this);
}

BOOL CFWUpdate::ConfirmCrc() {
  auto ctx = Context();
  return qx::ConfirmCrc(ctx);
}

BOOL CFWUpdate::ReadFwVersion(WORD value) {
  auto ctx = Context();
  return qx::ReadFwVersion(ctx, *this, value);
}

BOOL CFWUpdate::ReadCrc() {
  auto ctx = Context();
  return qx::ReadCrc(ctx, *this);
}

void CFWUpdate::OnBnClickedGetFwVer() {
  auto ctx = Context();
  GetFwVersion(ctx, *this);
}

void CFWUpdate::OnBnClickedGetCrc() {
  auto ctx = Context();
  GetCrc(ctx, *this);
}

void CFWUpdate::OnBnClickedOpen(const std::string& path) {
  auto ctx = Context();
  LoadFwImage(ctx, *this, path);
}

// Gets no context, so the selection works on the page's state alone, with no view or device passed
// to it.
void CFWUpdate::OnCbnSelchangeMemSize(int index, const std::string& text) { SelectMemSize(*this, index, text); }

void CFWUpdate::OnCbnSelchangeCrc(int index) {
  auto ctx = Context();
  SelectCrc(ctx, *this, index);
}

void CFWUpdate::OnCbnSelchangeBurnType(int index) { SelectBurnType(*this, index); }

long CFWUpdate::OnDeviceOpened() {
  // Counted before the setup changes the page's state. A burn started at count 1 that ends at
  // count 2 then sees the difference in TakeBurnResults and leaves the product flags and memory
  // size set here.
  ++m_nDeviceOpenings;
  auto ctx = Context();
  SetUpForOpenedDevice(ctx, *this);
  return 1;
}

BOOL CFWUpdate::CheckImageFit(const BYTE* image, int length) {
  auto ctx = Context();
  // `*this` is passed as the page's FwPageData, so the checksum computed by the check lands in the
  // page's own members, not in a burn's copy.
  return qx::CheckImageFit(ctx, *this, image, length);
}

BOOL CFWUpdate::CheckLoadedImage() {
  auto ctx = Context();
  return qx::CheckLoadedImage(ctx, *this);
}

BOOL CFWUpdate::PreBurnCheck() {
  auto ctx = Context();
  return qx::PreBurnCheck(ctx, *this);
}

void CFWUpdate::WaitAfterFirstPacket(int kb) {
  auto ctx = Context();
  qx::WaitAfterFirstPacket(ctx, kb);
}

}  // namespace qx
