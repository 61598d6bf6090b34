/*
 * Turns device-manager ID strings and raw descriptor bytes into descriptor fields and a serial
 * number. The functions keep no state and signal unusable input with an empty result instead of a
 * partly filled one. Text IDs are upper-cased first, so that HexAfter can search for fixed
 * upper-case keys, while the byte route checks the length before Word picks out the 16-bit fields.
 */
#include "usb/DeviceIds.h"

#include <cctype>

#include "usb/DevicePaths.h"

namespace qx {
namespace {

// The four hex digits after `key` in `id`; empty when they are not there.
std::optional<std::uint16_t> HexAfter(const std::string& id, const std::string& key) {
  const auto at = id.find(key);
  // The loop below reads four characters unchecked, so a key with only three characters after it
  // must be turned away here.
  if (at == std::string::npos || at + key.size() + 4 > id.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    if (!std::isxdigit(c)) return std::nullopt;
    // For "2F61" the value runs 2, 47, 758, 12129, which is 0x2F61.
    value = value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return static_cast<std::uint16_t>(value);
}

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  // USB descriptors are little-endian: bytes 61 2F give 0x2F61. The caller must ensure that at + 1
  // is in range.
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

std::optional<USB_DEVICE_DESCRIPTOR> DescriptorFromHardwareIds(const std::vector<std::string>& hardwareIds) {
  for (const auto& text : hardwareIds) {
    const std::string id = ToUpper(text);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (id.rfind("USB\\", 0) != 0) continue;
    const auto vid = HexAfter(id, "VID_");
    const auto pid = HexAfter(id, "&PID_");
    const auto rev = HexAfter(id, "&REV_");
    // An ID without a release, such as "USB\VID_2F61&PID_8846", is passed over and the next one is
    // tried.
    if (!vid || !pid || !rev) continue;
    USB_DEVICE_DESCRIPTOR d;
    d.idVendor = *vid;
    d.idProduct = *pid;
    d.bcdDevice = *rev;
    return d;
  }
  return std::nullopt;
}

std::string SerialFromInstanceId(const std::string& instanceId) {
  const auto slash = instanceId.rfind('\\');
  // Two separate backslashes are required; with just one, the last part would be the vendor and
  // product, not an instance.
  if (slash == std::string::npos || instanceId.find('\\') == slash) return {};
  const std::string instance = instanceId.substr(slash + 1);
  return instance.find('&') == std::string::npos ? instance : std::string();
}

std::optional<USB_DEVICE_DESCRIPTOR> DescriptorFromBytes(std::span<const std::uint8_t> b) {
  // The size test comes first so that b[0] and b[1] exist when read. Longer input is accepted, and
  // bytes after the first 18 are ignored.
  if (b.size() < 18 || b[0] < 18 || b[1] != 1) return std::nullopt;
  return USB_DEVICE_DESCRIPTOR{b[0], b[1], Word(b, 2), b[4], b[5], b[6], b[7], Word(b, 8), Word(b, 10), Word(b, 12),
                               b[14], b[15], b[16], b[17]};
}

}  // namespace qx
