#pragma once
// The contract every USB backend keeps (usb/UsbBackend.h), as one typed suite
// that each backend's test program instantiates with a rig of its own:
//
//   struct Rig {
//     std::shared_ptr<IUsbBackend> backend;
//     std::string Plug(const std::string& board);  // an emulated chip's description; returns its path
//     void Pull(const std::string& path);          // unplugs it
//   };
//
// INSTANTIATE_TYPED_TEST_SUITE_P(Name, BackendConformance, ::testing::Types<Rig>);
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/VendorRequest.h"
#include "usb/UsbBackend.h"

namespace qx::test {

template <typename Rig>
class BackendConformance : public ::testing::Test {
 protected:
  // Plugs a board in and opens it, as the connection does.
  std::shared_ptr<IUsbDeviceFile> Open(const std::string& board) {
    path = rig.Plug(board);
    auto file = rig.backend->OpenExclusive(path);
    EXPECT_TRUE(file && file->Initialize()) << board;
    return file;
  }
  // One transfer as the connection sends it: wLength carries the data stage's length.
  static TransferStatus Send(IUsbDeviceFile& file, WINUSB_SETUP_PACKET setup, std::uint8_t* data = nullptr,
                             std::uint32_t length = 0, std::uint32_t* moved = nullptr) {
    setup.Length = static_cast<std::uint16_t>(length);
    std::uint32_t ignored = 0;
    return file.ControlTransfer(setup, data, length, moved ? moved : &ignored);
  }

  Rig rig;
  std::string path;
};

TYPED_TEST_SUITE_P(BackendConformance);

TYPED_TEST_P(BackendConformance, AnsweredTransfersAreDoneAndMoveTheirDataStage) {
  const auto file = this->Open("pid=2404,bcd=011f,version=0102030405");
  ASSERT_TRUE(file);
  EXPECT_EQ(this->Send(*file, MakeEraseAddressByte(0x00)), TransferStatus::Done);
  std::uint8_t version[5] = {};
  std::uint32_t moved = 0;
  EXPECT_EQ(this->Send(*file, MakeGetFwVersion(), version, sizeof version, &moved), TransferStatus::Done);
  EXPECT_EQ(moved, 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(version, version + 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  USB_DEVICE_DESCRIPTOR descriptor{};
  ASSERT_TRUE(file->GetDeviceDescriptor(descriptor));
  EXPECT_EQ(descriptor.idProduct, 0x2404);
  EXPECT_EQ(descriptor.bcdDevice, 0x011f);
}

TYPED_TEST_P(BackendConformance, AStallIsRefusedAndTheBoardStaysUsable) {
  const auto file = this->Open("pid=2404,bcd=011f,stall=DATA_BYTE");
  ASSERT_TRUE(file);
  EXPECT_EQ(this->Send(*file, MakeDataByte(0x12)), TransferStatus::Refused);
  EXPECT_EQ(this->Send(*file, MakeEraseAddressByte(0x00)), TransferStatus::Done);
}

TYPED_TEST_P(BackendConformance, ABoardPulledDuringOrBeforeATransferHasVanished) {
  // The chip leaves in the middle of its fourth transfer.
  const auto during = this->Open("pid=2404,bcd=011f,fail-after=3");
  ASSERT_TRUE(during);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(this->Send(*during, MakeDataByte(0x12)), TransferStatus::Done) << i;
  EXPECT_EQ(this->Send(*during, MakeDataByte(0x12)), TransferStatus::Vanished);

  const auto before = this->Open("pid=8846,bcd=021f");
  ASSERT_TRUE(before);
  this->rig.Pull(this->path);
  EXPECT_EQ(this->Send(*before, MakeEraseAddressByte(0x00)), TransferStatus::Vanished);
}

TYPED_TEST_P(BackendConformance, ADataStageLongerThanTheStackCarriesIsTooLarge) {
  const auto file = this->Open("pid=2404,bcd=011f");
  ASSERT_TRUE(file);
  std::vector<std::uint8_t> data(0x10000);
  EXPECT_EQ(file->ControlTransfer(MakeDataPacket(), data.data(), static_cast<std::uint32_t>(data.size()), nullptr),
            TransferStatus::TooLarge);
  EXPECT_EQ(this->Send(*file, MakeEraseAddressByte(0x00)), TransferStatus::Done);
}

TYPED_TEST_P(BackendConformance, AnOpenedBoardIsNotOpenedAgain) {
  const auto first = this->Open("pid=2404,bcd=011f");
  ASSERT_TRUE(first);
  const auto second = this->rig.backend->OpenExclusive(this->path);
  EXPECT_FALSE(second && second->Initialize());
  EXPECT_EQ(this->Send(*first, MakeEraseAddressByte(0x00)), TransferStatus::Done);
}

REGISTER_TYPED_TEST_SUITE_P(BackendConformance, AnsweredTransfersAreDoneAndMoveTheirDataStage,
                            AStallIsRefusedAndTheBoardStaysUsable, ABoardPulledDuringOrBeforeATransferHasVanished,
                            ADataStageLongerThanTheStackCarriesIsTooLarge, AnOpenedBoardIsNotOpenedAgain);

}  // namespace qx::test
