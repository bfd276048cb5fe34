// The Linux device file behind each port name COM1 to COM255, by one fixed
// table, so that a name means the same device on every machine. Any other
// name has no device file, and neither has the kernel's active console.
#pragma once

#include <functional>
#include <string>

namespace os {

// The device file of a port name, or "" when the name has none: names
// outside COM1..COM255, COM161 and above, and anything not written exactly
// "COM" and a decimal number without leading zeros.
std::string ComNameToDevicePath(const std::string& name);

// The name COMn whose device file is the path (or the file a link there
// names); "" when no name of the table has it.
std::string ComNameOfDevice(const std::string& devicePath);

// Whether the device file is a terminal the kernel's active console writes
// to, as <sysfsRoot>/class/tty/console/active names them ("tty0 ttyS0"). A
// console is known by its device number where sysfs gives it, so a device
// mounted under a console's name elsewhere is not taken for it.
bool IsActiveConsole(const std::string& devicePath, const std::string& sysfsRoot);

// The table without the active console: the probe bytes of a search never
// go onto a console.
std::function<std::string(const std::string& name)> ComNamesWithoutConsole(std::string sysfsRoot = "/sys");

}  // namespace os
