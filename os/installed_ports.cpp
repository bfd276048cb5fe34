/*
 * Keeps the process's one set of ports in a function-local static, which Ports fills with the
 * fallback only when it finds it empty.
 */
#include "os/installed_ports.h"

#include <utility>

#include "os/no_serial_ports.h"

namespace os {
namespace {

std::unique_ptr<SerialPorts>& Installed() {
  static std::unique_ptr<SerialPorts> ports;
  return ports;
}

}  // namespace

SerialPorts& Ports() {
  auto& ports = Installed();
  if (!ports) ports = MakeNoSerialPorts();
  return *ports;
}

// Gives null when nothing was installed or asked for before; after installing null, the next Ports
// call makes the fallback again.
std::unique_ptr<SerialPorts> InstallPorts(std::unique_ptr<SerialPorts> ports) {
  auto previous = std::move(Installed());
  Installed() = std::move(ports);
  return previous;
}

}  // namespace os
