#pragma once
// Rules over Windows-shaped device interface paths:
// \\?\usb#vid_2f61&pid_8846#INSTANCE#{a5dcbf10-6530-11d2-901f-00c04fb951ed}
#include <string>
#include <vector>

namespace qx {

inline constexpr const char* kVendorMatch1 = "vid_2f61";
inline constexpr const char* kVendorMatch2 = "vid_2d01";
inline constexpr const char* kMakerMarker = "quarvex";
inline constexpr const char* kUsbDeviceClassSuffix = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

bool IsSupportedVendorPath(const std::string& path);  // case-sensitive, as the platform spells paths
std::string MakeInterfacePath(unsigned vid, unsigned pid, const std::string& instance);
// "Port" + last instance character + "(" + field 0 + "&" + field 1 + ")".
std::string PortNameFromPath(const std::string& path);
// "Port" + last character before the first "." + "(Quarvex)"; "Port(Quarvex)" without one.
std::string PortNameFromLocation(const std::string& locationInformation);
// The marker names the instance only when it stands after the path's start.
bool HasMakerMarker(const std::string& path);
// "SYSTEM\CurrentControlSet\Enum\USB\VID_xxxx&PID_xxxx\QUARVEX" for a marker device's path.
std::string MarkerInstanceKey(const std::string& path);
// A board's physical port as the platform's registry names it: "Port_#0003.Hub_#0001"
// for port 3 of bus 1's root hub; behind hubs each hub's port on the way down
// follows the bus after a "-": port 3 of a hub in root port 2 is
// "Port_#0003.Hub_#0001-2". `ports` runs from the root hub to the board.
std::string PortLocation(int bus, const std::vector<int>& ports);
std::string ToLower(std::string text);
std::string ToUpper(std::string text);

}  // namespace qx
