#include "link/discovery.h"

#include <utility>

#include "link/link.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/serial_ports.h"
#include "os/termination.h"

namespace programmer_link {

namespace {
constexpr int kPort = objects::kProgrammerPort;
}  // namespace

std::string ComPortName(int number) { return "COM" + std::to_string(number); }

void Link::IdentifyProgrammer() {
  SendCommandByte(CmdIdentify);
  SetNoProgressTicks(0);
  ReceiveLoop([this](std::uint8_t answer) {
    SetOperationStatus(answer == IdentifyReply ? StatusOk : StatusNoAnswer);
    return Exchange::Ends;
  });
}

void Link::FindProgrammer() {
  os::SerialPorts& ports = Ports();
  // n = 256 stands for the remembered name, 255 down to 1 for COMn.
  for (int n = kHighestComPort + 1; n > 0;) {
    if (n <= kHighestComPort) SetLastPortName(ComPortName(n));
    --n;
    // A process told to end opens no further port.
    if (os::PendingTermination()) break;
    // Whether the open worked does not matter: a held connection to the
    // remembered port refuses a second open and stays as it was, and the
    // handshake then runs on it.
    ports.Open(kPort, LastPortName(), kProgrammerLineSettings);
    if (!ports.IsOpen(kPort)) continue;
    IdentifyProgrammer();
    if (OperationStatus() == StatusOk) return;
    ports.Close(kPort);
  }
  SetOperationStatus(StatusNoAnswer);
}

void Link::FindProgrammerAt(const std::string& portName) {
  os::SerialPorts& ports = Ports();
  SetLastPortName(portName);
  // Whatever object 15 held goes first: the handshake is to run on the named port.
  ports.Close(kPort);
  ports.Open(kPort, portName, kProgrammerLineSettings);
  if (!ports.IsOpen(kPort) || os::PendingTermination()) {
    SetOperationStatus(StatusNoAnswer);
    return;
  }
  IdentifyProgrammer();
  if (OperationStatus() != StatusOk) ports.Close(kPort);
}

const std::string& LastPortName() { return ApplicationLink().LastPortName(); }
void SetLastPortName(std::string name) { ApplicationLink().SetLastPortName(std::move(name)); }
void IdentifyProgrammer() { ApplicationLink().IdentifyProgrammer(); }
void FindProgrammer() { ApplicationLink().FindProgrammer(); }

}  // namespace programmer_link
