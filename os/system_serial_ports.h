// This system's serial ports: one port table over the system's own
// connections.
#pragma once

#include <memory>

#include "os/serial_ports.h"

namespace os {

// The ports named COM1 to COM255.
std::unique_ptr<SerialPorts> MakeSystemSerialPorts();

// The same ports, which also take a device file's path as a name (one that
// starts with kDeviceFilePrefix): a command line names a port either way.
// On Linux the kernel's active console stays out under every name.
std::unique_ptr<SerialPorts> MakeSystemSerialPortsAlsoByPath();

}  // namespace os
