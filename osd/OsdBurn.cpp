#include "osd/OsdBurn.h"

#include "osd/CUpdateOSD.h"

namespace qx {
namespace {

// Passes everything on and keeps the last line or box, without its line ending.
class LastLineOsdView : public IOsdPageView {
 public:
  explicit LastLineOsdView(IOsdPageView& view) : m_view(view) {}
  void AppendLog(const std::string& text) override { Keep(text), m_view.AppendLog(text); }
  void MessageBox(const std::string& text) override { Keep(text), m_view.MessageBox(text); }
  void ShowProgress(bool visible) override { m_view.ShowProgress(visible); }
  void SetProgressPos(int pos) override { m_view.SetProgressPos(pos); }
  std::string AddressText(OsdRegion region) override { return m_view.AddressText(region); }
  void SetPathText(OsdRegion region, const std::string& path) override { m_view.SetPathText(region, path); }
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

  IOsdPageView& m_view;
  std::string m_last;
};

}  // namespace

OsdBurnResult BurnOsdRegions(CWinUsbDevice& device, CWaits& waits, IOsdPageView& view, const OsdBurnRequest& request) {
  LastLineOsdView lines(view);
  CUpdateOSD page(device, lines, waits);
  constexpr OsdRegion kRegions[] = {OsdRegion::Color, OsdRegion::Cmd, OsdRegion::Font};
  for (std::size_t i = 0; i < 3; ++i) {
    if (request.texts)
      page.SetData(kRegions[i], (*request.texts)[i]);
    else
      page.OnBnClickedOpenFile(kRegions[i], request.files[i]);
  }
  const std::uint64_t first = device.TransferCount() + 1;
  OsdBurnResult result;
  if (page.OnBnClickedBurn()) {
    result.effect = OsdBurnEffect::Completed;
    return result;
  }
  const std::uint64_t sent = device.TransferCount() + 1 - first;
  if (const auto failure = device.LastFailure(); failure && failure->ordinal >= first) result.failure = failure;
  // The first erase request refused leaves the flash as it was.
  result.effect = sent == 0                                    ? OsdBurnEffect::NothingStarted
                  : result.failure && result.failure->ordinal == first ? OsdBurnEffect::FailedUnchanged
                                                                       : OsdBurnEffect::FailedChanged;
  result.message = lines.Last();
  return result;
}

}  // namespace qx
