/*
 * Answers the usbfs calls libusb makes for boards that exist only in a umockdev test bed. Add
 * attaches HandleIoctl to a board's device node and then publishes its sysfs record. An accepted
 * control URB goes through Submit to the emulated chip, its answer waits in the board's queue, and
 * a later reap ioctl hands it back through Reap. A request of a held kind is parked instead, until
 * a discard turns it into a cancelled answer. The bed's one mutex guards the state of its boards,
 * since the handlers run on another thread than the tests.
 */
#include "UsbTestbed.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qx::test {

// The state behind one device node. The ioctl handler keeps a raw pointer to it, so it must stay
// at one address for as long as the handler is attached.
struct UsbTestbed::Board {
  struct Answer {
    // Holds a reference to the client's URB, given back by Reap or, if the answer is never reaped,
    // by the destructor.
    UMockdevIoctlData* urb;
    // Zero or a negative errno, the form in which the kernel reports an URB's end.
    int status;
    // Counts the data stage alone, without the 8 setup bytes in front of it.
    int actualLength;
    std::vector<std::uint8_t> inData;
  };
  std::mutex* mutex = nullptr;
  std::shared_ptr<EmulatedChip> chip;
  std::string devnode;
  UMockdevIoctlBase* handler = nullptr;
  bool claimed = false;
  int claimError = 0;
  std::set<RequestKind> held;
  std::deque<Answer> answers;             // completed, waiting to be reaped
  std::vector<UMockdevIoctlData*> holding;  // never answered
};

namespace {

using Board = UsbTestbed::Board;

std::vector<std::uint8_t> DescriptorsOf(const EmulatedChip& chip) {
  const auto d = chip.Descriptor();
  // Descriptor words are stored low byte first: 0x2404 becomes 04, then 24.
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  // The configuration's total length of 18 covers its own 9 bytes and the interface's 9, so it has
  // to grow with any descriptor added after them.
  return {18, 1, lo(d.bcdUSB), hi(d.bcdUSB), 0, 0, 0, 64, lo(d.idVendor), hi(d.idVendor), lo(d.idProduct),
          hi(d.idProduct), lo(d.bcdDevice), hi(d.bcdDevice), 0, 0, d.iSerialNumber, 1,
          // one configuration with one vendor-specific interface and no endpoints
          9, 2, 18, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 0, 0xFF, 0, 0, 0};
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char two[3];
  for (auto b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// A failed ioctl returns -1 with errno set, so errnoValue 0 stands for success with result 0.
void Complete(UMockdevIoctlClient* client, int errnoValue) {
  umockdev_ioctl_client_complete(client, errnoValue ? -1 : 0, errnoValue);
}

// Takes over the caller's reference to urbData. The results must be in the URB before Complete,
// which lets the client's ioctl return.
void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, UMockdevIoctlData* urbData, int status,
          int actualLength, const std::vector<std::uint8_t>& inData) {
  auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
  // The client shares this address space: the data stage goes straight into its buffer.
  if (!inData.empty()) std::memcpy(static_cast<std::uint8_t*>(urb->buffer) + 8, inData.data(), inData.size());
  urb->actual_length = actualLength;
  urb->status = status;
  // The reap argument points to a pointer variable of the client, which receives the address of
  // the finished URB.
  UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
  umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
  umockdev_ioctl_data_unref(pointer);
  Complete(client, 0);
  umockdev_ioctl_data_unref(urbData);
}

// One control URB: the 8 setup bytes, then the data stage.
void Submit(Board& board, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  // This reference is dropped on the refusals below; otherwise it passes to the holding list or to
  // the queued answer.
  UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
  if (board.chip->Gone()) {
    umockdev_ioctl_data_unref(urbData);
    return Complete(client, ENODEV);
  }
  // The setup packet is read from the first 8 bytes, so a shorter buffer has to be refused before
  // that.
  if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
    umockdev_ioctl_data_unref(urbData);
    return Complete(client, EINVAL);
  }
  UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
      urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
  const std::uint8_t* bytes = buffer->data;
  WINUSB_SETUP_PACKET setup;
  setup.RequestType = bytes[0];
  setup.Request = bytes[1];
  // Setup words arrive low byte first: a length sent as 20 00 is read as 0x0020, or 32.
  setup.Value = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
  setup.Index = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  setup.Length = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  // A copy of what follows the setup bytes, 32 bytes for a 40-byte buffer, so the resolved buffer
  // can be released straight away.
  std::vector<std::uint8_t> stage(bytes + 8, bytes + urb->buffer_length);
  umockdev_ioctl_data_unref(buffer);

  const auto kind = ClassifyRequest(setup);
  if (kind && board.held.count(*kind)) {
    // The submission itself succeeds, as it would with a device that stays silent; only a discard
    // gets this URB back to the client.
    board.holding.push_back(urbData);
    return Complete(client, 0);
  }
  std::uint32_t moved = 0;
  const bool ok = board.chip->HandleTransfer(setup, stage.data(), static_cast<std::uint32_t>(stage.size()), &moved);
  // An IN request reports what the chip moved, capped at the room in the buffer; an OUT request
  // counts its whole stage, and a failed one counts zero.
  const auto actual = ok ? std::min<std::size_t>(setup.IsIn() ? moved : stage.size(), stage.size()) : 0;
  std::vector<std::uint8_t> inData;
  if (setup.IsIn()) inData.assign(stage.begin(), stage.begin() + static_cast<std::ptrdiff_t>(actual));
  // A board pulled during the request ends it as the kernel does, not with a stall.
  const int status = ok ? 0 : board.chip->Gone() ? -ENODEV : -EPIPE;
  // Submission is asynchronous, so a stall is not an error of this ioctl: it travels as the URB's
  // status and is seen at the reap.
  board.answers.push_back({urbData, status, static_cast<int>(actual), std::move(inData)});
  Complete(client, 0);
}

// TRUE tells umockdev that the request was answered here, FALSE that this handler does not deal
// with it.
gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& board = *static_cast<Board*>(user);
  std::lock_guard lock(*board.mutex);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
      // Reaping after a disconnect is announced because the reap case below hands out queued
      // answers before it reports ENODEV.
      const std::uint32_t value = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                  USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
      std::memcpy(caps->data, &value, sizeof value);
      umockdev_ioctl_data_unref(caps);
      Complete(client, 0);
      return TRUE;
    }
    case USBDEVFS_GETDRIVER:
      // ENODATA is how usbfs says that no kernel driver is bound to the interface.
      Complete(client, ENODATA);
      return TRUE;
    case USBDEVFS_CLAIMINTERFACE:
      // usbfs refuses a second claim while another file holds the interface.
      if (board.claimed) return Complete(client, EBUSY), TRUE;
      if (board.claimError) return Complete(client, board.claimError), TRUE;
      board.claimed = true;
      Complete(client, 0);
      return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
      board.claimed = false;
      Complete(client, 0);
      return TRUE;
    case USBDEVFS_SUBMITURB:
      Submit(board, client, arg);
      return TRUE;
    case USBDEVFS_DISCARDURB: {
      // The client names the URB by its address, which is compared with the address each parked
      // URB came from.
      const auto address = *reinterpret_cast<gulong*>(arg->data);
      for (auto it = board.holding.begin(); it != board.holding.end(); ++it) {
        if ((*it)->client_addr != address) continue;
        // The cancelled URB still has to be reaped; -ENOENT is the status the kernel gives an URB
        // that was discarded.
        board.answers.push_back({*it, -ENOENT, 0, {}});
        board.holding.erase(it);
        Complete(client, 0);
        return TRUE;
      }
      // An URB that already has its answer is not in the holding list, so it cannot be discarded
      // and its answer stays queued.
      Complete(client, EINVAL);
      return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
      // Nothing finished means EAGAIN, or ENODEV once the board has gone and its queue is drained.
      if (board.answers.empty()) return Complete(client, board.chip->Gone() ? ENODEV : EAGAIN), TRUE;
      auto answer = std::move(board.answers.front());
      board.answers.pop_front();
      Reap(client, arg, answer.urb, answer.status, answer.actualLength, answer.inData);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

UsbTestbed::UsbTestbed() : m_testbed(umockdev_testbed_new()) {
  if (!m_testbed) throw std::runtime_error("umockdev test bed not available");
}

UsbTestbed::~UsbTestbed() {
  for (auto& [path, board] : m_boards) {
    // Detaching comes first, so that no ioctl reaches a board while its URBs are being released.
    umockdev_testbed_detach_ioctl(m_testbed, board->devnode.c_str(), nullptr);
    for (auto* urb : board->holding) umockdev_ioctl_data_unref(urb);
    for (auto& answer : board->answers) umockdev_ioctl_data_unref(answer.urb);
    g_object_unref(board->handler);
  }
  g_object_unref(m_testbed);
}

void UsbTestbed::AddHub(const std::string& sysPath) {
  // Boards behind the same hub each ask for it, but only the first request adds a record.
  if (!m_hubs.insert(sysPath).second) return;
  // Hubs and boards draw from one counter, so no two of them share a device node.
  const int devnum = m_nextDevnum++;
  char devnode[64];
  std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/001/%03d", devnum);
  const std::vector<std::uint8_t> hub = {18, 1, 0, 2, 9, 0, 1, 64, 0x6b, 0x1d, 2, 0, 0, 1, 0, 0, 0, 1,
                                         9, 2, 18, 0, 1, 1, 0, 0xE0, 0, 9, 4, 0, 0, 0, 9, 0, 0, 0};
  // The N: entry is relative to /dev, hence the 5 characters skipped. Attribute values end in an
  // escaped newline, as sysfs files end in a real one.
  const std::string record = "P: " + sysPath + "\nN: " + std::string(devnode + 5) +
                             "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\nE: DEVNUM=" +
                             std::to_string(devnum) + "\nE: DEVNAME=" + devnode + "\nA: busnum=1\\n\nA: devnum=" +
                             std::to_string(devnum) + "\\n\nA: bConfigurationValue=1\\n\nH: descriptors=" + Hex(hub) +
                             "\n";
  umockdev_testbed_add_from_string(m_testbed, record.c_str(), nullptr);
}

std::string UsbTestbed::Add(const UsbBoard& spec) {
  auto board = std::make_unique<Board>();
  board->mutex = &m_mutex;
  board->chip = std::make_shared<EmulatedChip>(spec.spec);
  const int devnum = m_nextDevnum++;
  char devnode[64];
  std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/001/%03d", devnum);
  board->devnode = devnode;
  board->handler = umockdev_ioctl_base_new();
  // The pointer stays good when the board moves into m_boards below, because moving a unique_ptr
  // leaves the object where it is.
  g_signal_connect(board->handler, "handle-ioctl", G_CALLBACK(HandleIoctl), board.get());
  if (!umockdev_testbed_attach_ioctl(m_testbed, devnode, board->handler, nullptr))
    throw std::runtime_error("cannot attach the usbfs handler");

  // libusb finds a board's port chain through the records of the hubs above it.
  std::string sysPath = "/devices/pci0000:00/0000:00:14.0/usb1";
  std::string chain;
  // For ports "1.4" the first round gives .../1-1 and adds it as a hub; the second extends the
  // chain to "1.4", gives .../1-1/1-1.4 and stops, as that is the board itself.
  for (std::size_t start = 0; start <= spec.ports.size();) {
    const auto dot = spec.ports.find('.', start);
    chain += (chain.empty() ? "" : ".") + spec.ports.substr(start, dot - start);
    sysPath += "/1-" + chain;
    if (dot == std::string::npos) break;
    AddHub(sysPath);
    start = dot + 1;
  }
  const std::string serial = spec.serial.value_or(spec.spec.serial);
  std::string record = "P: " + sysPath + "\nN: " + std::string(devnode + 5) +
                       "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=" +
                       std::to_string(devnum) + "\nE: DEVNAME=" + devnode + "\nA: busnum=1\\n\nA: devnum=" +
                       std::to_string(devnum) + "\\n\nA: devpath=" + spec.ports +
                       "\\n\nA: bConfigurationValue=1\\n\nA: speed=480\\n\n";
  // A board without a serial number has no such attribute at all, rather than an empty one.
  if (!serial.empty()) record += "A: serial=" + serial + "\\n\n";
  record += "H: descriptors=" + Hex(spec.descriptors.value_or(DescriptorsOf(*board->chip))) + "\n";
  {
    // The board is registered before its uevent goes out, so its path can be looked up at once.
    // The lock ends here because a listener may open the board straight away, and its ioctls need
    // the same mutex.
    std::lock_guard lock(m_mutex);
    m_boards["/sys" + sysPath] = std::move(board);
  }
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(m_testbed, record.c_str(), &error)) {
    const std::string message = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot add the board: " + message);
  }
  return "/sys" + sysPath;
}

void UsbTestbed::Remove(const std::string& sysPath) {
  // The chip goes first, so transfers already fail when the uevent arrives. The board stays in
  // m_boards, which keeps its handler and Chip working for files still open.
  Chip(sysPath)->Unplug();
  umockdev_testbed_uevent(m_testbed, sysPath.c_str(), "remove");
  umockdev_testbed_remove_device(m_testbed, sysPath.c_str());
}

std::shared_ptr<EmulatedChip> UsbTestbed::Chip(const std::string& sysPath) {
  std::lock_guard lock(m_mutex);
  // An unknown path throws std::out_of_range. The shared pointer lets the caller use the chip
  // after the lock is released.
  return m_boards.at(sysPath)->chip;
}

void UsbTestbed::FailClaims(const std::string& sysPath, int errnoValue) {
  std::lock_guard lock(m_mutex);
  m_boards.at(sysPath)->claimError = errnoValue;
}

void UsbTestbed::Hold(const std::string& sysPath, RequestKind kind) {
  std::lock_guard lock(m_mutex);
  // Nothing here lifts a hold again, so it lasts as long as the board.
  m_boards.at(sysPath)->held.insert(kind);
}

}  // namespace qx::test
