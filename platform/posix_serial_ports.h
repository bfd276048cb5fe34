// Serial ports over termios, ioctl and poll: opened exclusively, raw and
// 8-bit transparent at the given line settings. A driver error (a vanished
// device, a pseudo-terminal whose other side closed) makes the counts -1.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/serial_ports.h"

namespace platform {

// Gives the device file of a port name, or "" when the name has none.
using PortNameToPath = std::function<std::string(const std::string& name)>;

// Raises or drops the DTR line of an open device. The ports make this call
// only when the level changes, and always the first time on a connection.
using DtrCall = std::function<void(int descriptor, bool on)>;

// The ports with another naming, e.g. a pseudo-terminal's path under a test
// name. MakePosixSerialPorts() is this with the COM table.
std::unique_ptr<SerialPorts> MakePosixSerialPorts(PortNameToPath nameToPath);
// The same with another DTR call than the driver's, for a test that counts them.
std::unique_ptr<SerialPorts> MakePosixSerialPorts(PortNameToPath nameToPath, DtrCall setDtr);

}  // namespace platform
