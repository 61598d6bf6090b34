#pragma once
// A simulated bus with boards on it, and the connection reaching them through libusb.
#include <gtest/gtest.h>

#include "UsbTestbed.h"
#include "support/TestSupport.h"
#include "usb/LibusbBackend.h"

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

}  // namespace qx::test
