// What the contract suite of the serial ports needs of each system: its
// ports, and a programmer emulator they reach under a port name. Each
// system's tests give their own (tests/os/linux, tests/os/windows).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/serial_ports.h"

namespace ostest {

class SystemPortsSetup {
 public:
  virtual ~SystemPortsSetup() = default;
  // The name under which the ports reach the emulator; "" when it could not
  // be started, with the reason in Why().
  virtual std::string EmulatorName() const = 0;
  virtual std::string Why() const { return {}; }
  // This system's ports as the program opens them, but for the DTR line:
  // each call that would switch it is given to dtrCall (its level) instead
  // of the driver.
  virtual std::unique_ptr<os::SerialPorts> MakePorts(std::function<void(bool on)> dtrCall) = 0;
};

std::unique_ptr<SystemPortsSetup> MakeSystemPortsSetup();

}  // namespace ostest
