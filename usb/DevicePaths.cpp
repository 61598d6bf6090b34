/*
 * Builds and takes apart the device path strings that serve as identity, display name and registry
 * key for a board. The functions are pure text rules without shared state, so they can be called
 * in any order and from any thread. Matching is case-sensitive here, which makes callers with text
 * of unknown case run it through ToLower first.
 */
#include "usb/DevicePaths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace qx {

bool IsSupportedVendorPath(const std::string& path) {
  return path.find(kVendorMatch1) != std::string::npos || path.find(kVendorMatch2) != std::string::npos;
}

std::string MakeInterfacePath(unsigned vid, unsigned pid, const std::string& instance) {
  char head[32];
  // The masks hold each ID to four digits, so the head is 26 characters plus the terminator and
  // fits the buffer.
  std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x#", vid & 0xFFFF, pid & 0xFFFF);
  return head + instance + "#" + kUsbDeviceClassSuffix;
}

std::string PortLocation(int bus, const std::vector<int>& ports) {
  char text[32];
  std::snprintf(text, sizeof text, "Port_#%04d.Hub_#%04d", ports.empty() ? 0 : ports.back(), bus);
  std::string location = text;
  // Writing i + 1 < size() rather than i < size() - 1 keeps an empty list from wrapping the
  // unsigned size.
  for (std::size_t i = 0; i + 1 < ports.size(); ++i) location += "-" + std::to_string(ports[i]);
  return location;
}

std::string PortNameFromPath(const std::string& path) {
  // Cuts off the class GUID; without any "#", rfind gives npos and min keeps the whole path. An
  // instance "5&2a3b4c5d&0&3" ends up as "Port3(5&2a3b4c5d)".
  std::string rest = path.substr(0, std::min(path.size(), path.rfind('#')));
  const auto lastHash = rest.rfind('#');
  const std::string instance = lastHash == std::string::npos ? rest : rest.substr(lastHash + 1);
  std::string name = "Port";
  if (!instance.empty()) name += instance.back();
  name += "(";
  const auto amp1 = instance.find('&');
  // Without an "&" this takes the whole instance and field 1 stays empty: serial "AB12" becomes
  // "Port2(AB12&)".
  name += instance.substr(0, amp1);
  name += "&";
  if (amp1 != std::string::npos) {
    const auto amp2 = instance.find('&', amp1 + 1);
    name += instance.substr(amp1 + 1, amp2 == std::string::npos ? std::string::npos : amp2 - amp1 - 1);
  }
  return name + ")";
}

std::string PortNameFromLocation(const std::string& locationInformation) {
  const auto dot = locationInformation.find('.');
  // A dot at position 0 has no character before it, and dot - 1 would wrap. "Port_#0003.Hub_#0001"
  // passes and gives "Port3(Quarvex)".
  if (dot == std::string::npos || dot == 0) return "Port(Quarvex)";
  return std::string("Port") + locationInformation[dot - 1] + "(Quarvex)";
}

bool HasMakerMarker(const std::string& path) {
  const auto marker = path.find(kMakerMarker);
  return marker != std::string::npos && marker > 0;
}

std::string MarkerInstanceKey(const std::string& path) {
  const auto vid = path.find("vid");
  std::string vidPid;
  // Takes "vid_2f61&pid_8846" up to the next "#". If there is none, the huge count makes substr
  // run to the end.
  if (vid != std::string::npos) vidPid = path.substr(vid, path.find('#', vid) - vid);
  return "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + ToUpper(vidPid) + "\\QUARVEX";
}

std::string ToUpper(std::string text) {
  // The unsigned char parameter matters: passing a negative char to toupper is undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace qx
