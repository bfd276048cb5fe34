// The Linux device file behind each port name COM1 to COM255, by one fixed
// table, so that a name means the same device on every machine. Any other
// name has no device file.
#pragma once

#include <string>

namespace platform {

// The device file of a port name, or "" when the name has none: names
// outside COM1..COM255, COM161 and above, and anything not written exactly
// "COM" and a decimal number without leading zeros.
std::string ComNameToDevicePath(const std::string& name);

}  // namespace platform
