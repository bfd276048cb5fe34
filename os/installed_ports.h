// The ports of this process: the installed set. Until a program installs
// one, a set on which every open fails, so that nothing reaches a real
// device unasked.
#pragma once

#include <memory>

#include "os/serial_ports.h"

namespace os {

SerialPorts& Ports();
// Installs a set of ports (the application the system's, tests a fake);
// gives the previous one.
std::unique_ptr<SerialPorts> InstallPorts(std::unique_ptr<SerialPorts> ports);

}  // namespace os
