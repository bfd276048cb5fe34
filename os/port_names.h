// How this system names the device files behind the port names.
#pragma once

#include <string>

namespace os {

// The device file this system's ports open for a port name ("" when the
// name has none); and the COMn name of a device file, followed through its
// links ("" when the system has none for it).
std::string DevicePathOf(const std::string& portName);
std::string ComNameOf(const std::string& devicePath);

// How this system's device files are named: "/" (under /dev) on POSIX
// systems, "\\.\" (the device namespace) on Windows.
extern const char* const kDeviceFilePrefix;

}  // namespace os
