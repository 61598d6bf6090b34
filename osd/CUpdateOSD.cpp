/*
 * Keeps the three region texts and passes them to the OSD functions, with a fresh context for each
 * call. Opening, setting data and both kinds of burn first ask IsBurning, so a click arriving
 * during a burn's pause cannot replace the texts being sent.
 */
#include "osd/CUpdateOSD.h"

#include "osd/FlagScope.h"

namespace qx {

CUpdateOSD::CUpdateOSD(CWinUsbDevice& device, IOsdPageView& view, CWaits& waits)
    : m_device(device), m_view(view), m_waits(waits) {}

void CUpdateOSD::OnBnClickedOpenFile(OsdRegion region, const std::string& path) {
  if (IsBurning()) return;
  auto ctx = Context();
  std::string text = LoadOsdRegionFile(ctx, region, path);
  // A cancelled dialog leaves the region's data as it was.
  if (!path.empty()) m_data[static_cast<std::size_t>(region)] = std::move(text);
}

void CUpdateOSD::SetData(OsdRegion region, std::string text) {
  if (IsBurning()) return;
  m_data[static_cast<std::size_t>(region)] = std::move(text);
}

BOOL CUpdateOSD::OnBnClickedBurn() {
  if (IsBurning()) return false;
  FlagScope burning(m_burning);
  auto ctx = Context();
  return BurnOsdData(ctx, m_data);
}

BOOL CUpdateOSD::BurnOsdRegion(OsdRegion region) {
  if (IsBurning()) return false;
  // A flag of its own, but IsBurning tests both, so a region burn also holds off the full one.
  FlagScope busy(m_regionBusy);
  auto ctx = Context();
  // Without qx:: the name would find this member function, which takes only a region.
  return qx::BurnOsdRegion(ctx, region, Data(region));
}

BOOL CUpdateOSD::EraseOsdBlock(const std::string& addressText) {
  auto ctx = Context();
  return qx::EraseOsdBlock(ctx, addressText);
}

BOOL CUpdateOSD::StreamOsdData(const std::string& data) {
  auto ctx = Context();
  return qx::StreamOsdData(ctx, data);
}

}  // namespace qx
