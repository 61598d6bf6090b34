// The burn and the read-backs as functions: a page of their own, opened on the
// board as the device selection opens the window's, driven through the same steps.
#include "programming/FirmwareBurn.h"

#include "image/MemorySizes.h"
#include "programming/CFWUpdate.h"

namespace qx {
namespace {

// Passes everything on and keeps the last line or box the operator was
// given, without its line ending: the message of a run that failed.
class LastLineView : public IFwPageView {
 public:
  explicit LastLineView(IFwPageView& view) : m_view(view) {}
  void AppendLog(const std::string& text) override { Keep(text), m_view.AppendLog(text); }
  void InsertLog(const std::string& text) override { Keep(text), m_view.InsertLog(text); }
  void MessageBox(const std::string& text) override { Keep(text), m_view.MessageBox(text); }
  void FileFault(const std::string& text) override { Keep(text), m_view.FileFault(text); }
  void SetProgressPos(int pos) override { m_view.SetProgressPos(pos); }
  void ShowProgress(bool visible) override { m_view.ShowProgress(visible); }
  void SetPercentText(const std::string& text) override { m_view.SetPercentText(text); }
  void EnablePage(bool enabled) override { m_view.EnablePage(enabled); }
  void SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>> image) override {
    m_view.SetDataDump(std::move(image));
  }
  void SetPathText(const std::string& path) override { m_view.SetPathText(path); }
  void SelectMemSize(int index) override { m_view.SelectMemSize(index); }
  std::string PacketSizeText() override { return m_view.PacketSizeText(); }
  std::string PacketNumText() override { return m_view.PacketNumText(); }
  void SetPacketSizeText(const std::string& text) override { m_view.SetPacketSizeText(text); }
  void BurnEnded(bool completed) override { m_view.BurnEnded(completed); }

  const std::string& Last() const { return m_last; }

 private:
  void Keep(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) m_last = std::move(line);
      start = end + 1;
    }
  }

  IFwPageView& m_view;
  std::string m_last;
};

// A page on the open board, as the device selection leaves the window's.
void OpenOnBoard(CFWUpdate& page, std::uint16_t chipCode) {
  page.m_wChipCode = chipCode;
  page.OnDeviceOpened();
}

std::optional<TransferFailure> FailureSince(const CWinUsbDevice& device, std::uint64_t firstTransfer) {
  const auto failure = device.LastFailure();
  return failure && failure->ordinal >= firstTransfer ? failure : std::nullopt;
}

}  // namespace

void ApplyFwBurnOptions(CFWUpdate& page, const FwBurnOptions& options) {
  if (options.memIndex)
    page.OnCbnSelchangeMemSize(*options.memIndex, kMemorySizes[static_cast<std::size_t>(*options.memIndex)].label);
  if (options.crcIndex) page.OnCbnSelchangeCrc(*options.crcIndex);
  if (options.backup) page.OnCbnSelchangeBurnType(1);
}

FwBurnResult BurnFirmwareImage(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, const FwBurnRequest& request,
                               FwBurnProgress progress) {
  LastLineView lines(view);
  CFWUpdate page(device, lines, waits);
  OpenOnBoard(page, request.chipCode);
  ApplyFwBurnOptions(page, request.options);
  page.OnBnClickedOpen(request.imagePath);
  page.m_onProgress = std::move(progress);
  page.RunBurn();
  FwBurnResult result = page.m_result;
  if (!result.Completed()) result.message = lines.Last();
  return result;
}

FwReadResult ReadChipVersion(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode) {
  CFWUpdate page(device, view, waits);
  OpenOnBoard(page, chipCode);
  const std::uint64_t first = device.TransferCount() + 1;
  page.OnBnClickedGetFwVer();
  FwReadResult result;
  result.chipVersion = page.m_readings.chipVersion;
  result.ok = !result.chipVersion.empty();
  if (!result.ok) result.failure = FailureSince(device, first);
  return result;
}

FwReadResult ReadChipCrc(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode,
                         std::optional<int> crcIndex) {
  CFWUpdate page(device, view, waits);
  OpenOnBoard(page, chipCode);
  if (crcIndex) page.OnCbnSelchangeCrc(*crcIndex);
  const std::uint64_t first = device.TransferCount() + 1;
  page.OnBnClickedGetCrc();
  FwReadResult result;
  result.crc = page.m_readings.crcReported;
  result.ok = result.crc.has_value();
  if (!result.ok) result.failure = FailureSince(device, first);
  return result;
}

}  // namespace qx
