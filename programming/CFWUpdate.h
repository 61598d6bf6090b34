#pragma once
// The firmware page: its state (FwPageData) and its event handlers, without GUI
// types. The handlers are thin: the work is done by the burn functions
// (FirmwareBurn.h and the steps beside it), which the page calls with its own
// view. The page's window implements IFwPageView.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "programming/FirmwareBurn.h"
#include "programming/FwPageData.h"
#include "programming/FwPageView.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

inline constexpr unsigned WM_USER_DEVICE_OPENED = 0x7E8;

class CFWUpdate : public FwPageData {
 public:
  CFWUpdate(CWinUsbDevice& device, IFwPageView& view, CWaits& waits);
  ~CFWUpdate();
  CFWUpdate(const CFWUpdate&) = delete;
  CFWUpdate& operator=(const CFWUpdate&) = delete;

  // Page initialisation: options to their initial selections, the first log line, flags cleared.
  void InitPage();

  // Vendor requests.
  BOOL SendCountN(int n);
  BOOL WriteDataByte(BYTE data);
  BOOL WriteDataWord(const BYTE* bytes4);
  BOOL WriteDataPacket(const BYTE* bytes32);
  BOOL EraseImageArea();
  BOOL EraseBlocks2202();
  // The checksum records; true when every request of the record succeeded.
  BOOL WriteCrc8();
  BOOL WriteCrc32();
  BOOL ConfirmCrc();

  // Read-backs.
  BOOL ReadFwVersion(WORD value);
  BOOL ReadCrc();
  void OnBnClickedGetFwVer();
  void OnBnClickedGetCrc();

  // Loader: `path` is what the file dialog gave (empty when cancelled).
  void OnBnClickedOpen(const std::string& path);

  // Options.
  void OnCbnSelchangeMemSize(int index, const std::string& text);
  void OnCbnSelchangeCrc(int index);
  void OnCbnSelchangeBurnType(int index);
  long OnDeviceOpened();

  // Fit check.
  BOOL CheckImageFit(const BYTE* image, int length);
  // What the burn checks of the loaded image before any request (an image to
  // send, its size for the product, then the fit check); false after its message box.
  BOOL CheckLoadedImage();

  // Burn.
  void OnBnClickedBurn();  // starts the worker; the outcome is BurnCompleted() and LastResult()
  BOOL PreBurnCheck();
  void WaitAfterFirstPacket(int kb);
  // True from Burn until the worker has given the results back to the page;
  // the worker then enables the page and tells the view the burn ended.
  bool IsBurning() const { return m_burning.load(); }
  // The sequence reached its end, every checksum request succeeded and, where
  // the product verifies, verification succeeded.
  bool BurnCompleted() const { return m_bBurnCompleted; }
  const FwBurnResult& LastResult() const { return m_result; }
  void JoinBurn();  // waits for the worker started last, if any

  CWinUsbDevice& Device() { return m_device; }
  IFwPageView& View() { return m_view; }
  CWaits& Waits() { return m_waits; }

  FwBurnProgress m_onProgress;  // besides the view's progress bar; may be empty

 private:
  FwBurnContext Context();
  // Runs the burn on `burn`, a copy of the page's state made when Burn was
  // pressed, for the product open then, so nothing done on the window thread
  // meanwhile changes what is sent.
  void BurnWorker(FwPageData burn, FwBurnProgress progress, WORD productId, unsigned openings);
  void TakeBurnResults(const FwPageData& burn, const FwBurnResult& result, unsigned openings);

  CWinUsbDevice& m_device;
  IFwPageView& m_view;
  CWaits& m_waits;
  std::atomic<unsigned> m_nDeviceOpenings{0};  // device openings so far
  bool m_bBurnCompleted = false;
  FwBurnResult m_result;  // the last burn's
  std::atomic<bool> m_burning{false};
  std::thread m_worker;
};

}  // namespace qx
