#pragma once
// The firmware page's state and operations, without GUI types: the image, the
// options, the checksums, the product flags, the vendor requests, the read-backs
// and the burn. The page's window implements IFwPageView. An image's way from
// the Open button to the wire is traced in docs/architecture.md.
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "image/FwPageView.h"
#include "programming/FwBurnResult.h"
#include "programming/Waits.h"
#include "protocol/Products.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

struct LoadedImage;

inline constexpr int kMemSizeIndex64K192K = 5;
inline constexpr unsigned WM_USER_DEVICE_OPENED = 0x7E8;
// Unpadded images from this length on are "large" for product 0x2404's second CRC8.
inline constexpr int kLargeImageLength = 0x7FE0;

// What the last burn or read-back learnt from the chip and what the burn wrote,
// as values; the log shows the same figures to the operator.
struct FwReadings {
  std::string chipVersion;           // the version bytes as hex pairs ("01 02 03"), empty until read
  std::optional<DWORD> crcWritten;   // the checksum the burn's checksum record wrote
  std::optional<DWORD> crcReported;  // the chip's answer to GET_CRC, as "Read the Crc: " shows it
};

class CFWUpdate {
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
  void OnBnClickedBurn();  // starts the worker
  // Checks, disables the page and burns; the outcome is BurnCompleted(). The
  // worker enables the page again once the results are back on the page.
  void RunBurn();
  BOOL PreBurnCheck();
  void BurnFirmware();
  void WaitAfterFirstPacket(int kb);
  // True from Burn until the worker has given the results back to the page;
  // the worker then enables the page and tells the view the burn ended.
  bool IsBurning() const { return m_burning.load(); }
  // The sequence reached its end, every checksum request succeeded and, where
  // the product verifies, verification succeeded.
  bool BurnCompleted() const { return m_bBurnCompleted; }
  void JoinBurn();  // waits for the worker started last, if any

  CWinUsbDevice& Device() { return m_device; }
  IFwPageView& View() { return m_view; }
  CWaits& Waits() { return m_waits; }

  // Page members.
  WORD m_wChipCode = 0x0100;
  std::shared_ptr<const std::vector<BYTE>> m_pImage;  // null until a file has been loaded
  int m_nImageLen = 0;
  int m_nMemSize = 0x8000;
  BYTE m_byCrc8 = 0;
  BYTE m_byCrc8Alt = 0;
  BYTE m_byCrcRead = 0;
  int m_nBurnType = 0;  // 0 Main, 1 Backup
  int m_bVerMarker = 0;
  int m_nCrcType = 0;  // 0 CRC8, 1 CRC32
  DWORD m_dwCrc32 = 0;
  DWORD m_dwCrc32Read = 0;
  BYTE m_bLargeImage = 0;
  BYTE m_bPid2207 = 0;
  BYTE m_bPid2404 = 0;
  BYTE m_bPid2202 = 0;
  BYTE m_bPid8846 = 0;
  int m_nPadRemainder = 0;
  BYTE m_bVerifyCrc = 0;
  FwReadings m_readings;  // cleared by each burn
  FwBurnResult m_result;  // the last burn's, cleared by each burn
  FwBurnProgress m_onProgress;  // besides the view's progress bar; may be empty
  int m_nMemSizeSel = 1;  // selection of the Memory Size combo
  std::string m_strMemSize;
  int m_nBurnTypeSel = 0;
  int m_nCrcSel = 0;

 private:
  BOOL SendOut(const WINUSB_SETUP_PACKET& setup, const BYTE* data32 = nullptr);
  BOOL SendChecksumAddress(int offset, BYTE firstHigh, int waitAfterEach);
  // Loader steps.
  void InstallImage(LoadedImage&& image);
  void ShowImageVersion(std::span<const BYTE> image, std::size_t unpaddedLength);

  // The burn works on a page of its own, made from this one when Burn is
  // pressed, so nothing done on the window thread meanwhile changes what is sent.
  std::unique_ptr<CFWUpdate> MakeBurnCopy() const;
  void TakeBurnResults(const CFWUpdate& burn);
  void BurnWorker(CFWUpdate& burn);
  WORD ProductId() const;
  void SetProductFlag(ProductFlag flag);
  int BurnImageLength() const;
  BOOL AcceptImage(int length);
  DWORD ImageOrigin() const;
  BOOL StreamImage(long long total, int packetSize, int kb);
  BOOL StreamBytes(long long total, int packetSize, int kb);
  BOOL StreamWords(long long total, int kb);
  BOOL StreamPackets(long long total, int kb);
  void ReportProgress(long long done, long long total);
  BOOL VerifyCrc();
  void EnterStage(FwBurnStage stage);
  void FinishResult();

  CWinUsbDevice& m_device;
  IFwPageView& m_view;
  CWaits& m_waits;
  std::optional<WORD> m_wBurnPid;  // set on a burn copy: the product it was made for
  // Device openings so far; a burn copy keeps the count it was made at.
  std::atomic<unsigned> m_nDeviceOpenings{0};
  bool m_bBurnCompleted = false;
  std::uint64_t m_stageFirstTransfer = 0;  // the connection's count when the stage began
  std::uint64_t m_burnFirstTransfer = 0;
  std::atomic<bool> m_burning{false};
  std::thread m_worker;
};

}  // namespace qx
