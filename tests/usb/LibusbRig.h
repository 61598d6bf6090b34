#pragma once
// A simulated bus with boards on it, and the connection reaching them through libusb.
#include <gtest/gtest.h>

#include <functional>

#include "UsbTestbed.h"
#include "programming/CFWUpdate.h"
#include "support/TestSupport.h"
#include "usb/backends/LibusbBackend.h"

namespace qx::test {

inline std::shared_ptr<LibusbBackend> StartLibusb() {
  std::string error;
  auto backend = LibusbBackend::Create(error);
  EXPECT_TRUE(backend) << error;
  return backend;
}

// The bed must exist before libusb starts, so it is built first.
struct LibusbRig {
  explicit LibusbRig(const std::vector<UsbBoard>& boards) {
    for (const auto& b : boards) sysPaths.push_back(bed.Add(b));
    backend = StartLibusb();
    device = std::make_unique<CWinUsbDevice>(backend);
    device->SetTraceSink(&trace);
  }
  // Lists the boards and opens the first.
  bool OpenFirst() {
    return device->EnumerateDevices() && device->SelectDevice(0) &&
           device->GetVidPid(&device->m_wVid, &device->m_wPid);
  }
  std::shared_ptr<EmulatedChip> Chip(std::size_t i = 0) { return bed.Chip(sysPaths.at(i)); }

  UsbTestbed bed;
  std::vector<std::string> sysPaths;
  std::shared_ptr<LibusbBackend> backend;
  std::unique_ptr<CWinUsbDevice> device;
  TraceLines trace;
};

// The firmware page on a rig's device. Its clock never sleeps, so the
// protocol's pauses cost nothing; the bus transfers stay real.
struct FwPageOnUsb {
  // A view that can act on the burn's thread as the progress moves.
  struct View : RecordingFwView {
    void SetProgressPos(int percent) override {
      RecordingFwView::SetProgressPos(percent);
      if (onProgress) onProgress(percent);
    }
    std::function<void(int)> onProgress;
  };

  explicit FwPageOnUsb(CWinUsbDevice& device) : page(device, view, waits) {}
  // What the device selection hands the page for each opened board.
  void DeviceOpened(std::uint16_t chipCode) {
    page.m_wChipCode = chipCode;
    page.OnDeviceOpened();
  }
  // `bytes` is a whole number of 32-byte blocks, as the loader leaves an image.
  void Load(std::vector<std::uint8_t> bytes) {
    page.m_nPadRemainder = 0;
    page.m_nImageLen = static_cast<int>(bytes.size());
    page.m_pImage = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  }
  // Presses Burn and waits for the worker; true when the view was told the burn completed.
  bool Burn() {
    page.OnBnClickedBurn();
    page.JoinBurn();
    return view.burnEnded.value_or(false);
  }
  bool Logged(const std::string& line) const { return view.LogText().find(line) != std::string::npos; }

  ManualClock clock;
  CWaits waits{clock};
  View view;
  CFWUpdate page;
};

inline std::vector<std::uint8_t> Pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1 + i / 256);
  return bytes;
}

}  // namespace qx::test
