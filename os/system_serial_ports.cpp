/*
 * Gives the caller a port table of its own at each call; the two makers differ only in the port
 * system handed to it.
 */
#include "os/system_serial_ports.h"

#include "os/port_table.h"

namespace os {

std::unique_ptr<SerialPorts> MakeSystemSerialPorts() {
  return std::make_unique<PortTable>(MakeSystemPortSystem());
}

std::unique_ptr<SerialPorts> MakeSystemSerialPortsAlsoByPath() {
  return std::make_unique<PortTable>(MakeSystemPortSystemAlsoByPath());
}

}  // namespace os
