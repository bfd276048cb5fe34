// Serial ports over the Win32 communications calls: each port opened in
// the device namespace without sharing, overlapped, at the given line
// settings, with no flow control and the time-outs of the settings. A port
// another program holds refuses the open (access denied) and gets no byte;
// a closed port gets back the line settings and time-outs it was found
// with. A driver that fails the queue query (a device that vanished) makes
// the counts -1.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "os/port_table.h"
#include "os/serial_ports.h"

namespace os {

// The device path of a port name, L"\\.\COMn" for COM1 to COM255 (written
// exactly "COM" and a decimal number without leading zeros), or L"" for any
// other name, which then fails to open at once.
std::wstring ComNameToDevicePath(const std::string& name);

// Gives the device path of a port name, or L"" when the name has none.
using PortNameToDevice = std::function<std::wstring(const std::string& name)>;

// Raises or drops the DTR line of an open port (its HANDLE). The port table
// makes this call only when the level changes, and always the first time on
// a connection.
using DtrCall = std::function<void(void* handle, bool on)>;

// How an event wait learns that the device answered.
enum class InputWatch {
  // An event that a pending WaitCommEvent (EV_RXCHAR) signals when a byte
  // arrives, so that the wait ends at once.
  CommEvent,
  // An event that a pending overlapped read of one byte signals when it
  // ends; the byte it took counts as received and is read first.
  PendingRead,
  // Nothing: the port is opened for plain (not overlapped) calls, and the
  // wait runs its short time out.
  None,
};

// The connections with another naming or DTR seam, for tests and the
// benchmark. The system's ports are these with the COM names and the
// driver's DTR.
std::unique_ptr<PortSystem> MakeWin32Ports(PortNameToDevice nameToDevice, DtrCall setDtr = {},
                                           InputWatch watch = InputWatch::PendingRead);

// The port table over them.
inline std::unique_ptr<SerialPorts> MakeWin32SerialPorts(PortNameToDevice nameToDevice, DtrCall setDtr = {},
                                                         InputWatch watch = InputWatch::PendingRead) {
  return std::make_unique<PortTable>(MakeWin32Ports(std::move(nameToDevice), std::move(setDtr), watch));
}

}  // namespace os
