/*
 * Hands out a fresh set of ports that refuses every open.
 */
#include "os/no_serial_ports.h"

namespace os {

std::unique_ptr<SerialPorts> MakeNoSerialPorts() { return std::make_unique<NoSerialPorts>(); }

}  // namespace os
