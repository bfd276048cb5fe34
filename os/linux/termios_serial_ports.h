// Serial ports over termios, ioctl and poll: opened exclusively, raw and
// 8-bit transparent at the given line settings. A port another process holds
// (or this one, as its own terminal) is passed over untouched, and so is one
// whose holders cannot be looked for; every failed open keeps its reason. A
// closed port gets back the line settings it was found with. A driver error
// (a vanished device, a pseudo-terminal whose other side closed) makes the
// counts -1, keeping the error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "os/linux/port_claims.h"
#include "os/port_table.h"
#include "os/serial_ports.h"

namespace os {

// Gives the device file of a port name, or "" when the name has none.
using PortNameToPath = std::function<std::string(const std::string& name)>;

// Raises or drops the DTR line of an open device. The ports make this call
// only when the level changes, and always the first time on a connection.
using DtrCall = std::function<void(int descriptor, bool on)>;

// The connections with another naming, e.g. a pseudo-terminal's path under
// a test name. The system's ports are these with the COM table.
// Lock files and other processes' descriptors are looked for in places; the
// DTR line goes through setDtr (the driver's when empty), for a test that
// counts the calls.
std::unique_ptr<PortSystem> MakeTermiosPorts(PortNameToPath nameToPath, PortClaimPlaces places = {},
                                             DtrCall setDtr = {});

// The port table over them.
inline std::unique_ptr<SerialPorts> MakeTermiosSerialPorts(PortNameToPath nameToPath,
                                                           PortClaimPlaces places = {}, DtrCall setDtr = {}) {
  return std::make_unique<PortTable>(
      MakeTermiosPorts(std::move(nameToPath), std::move(places), std::move(setDtr)));
}

}  // namespace os
