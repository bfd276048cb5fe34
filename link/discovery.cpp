#include "link/discovery.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "link/link.h"
#include "link/link_host.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/com_name.h"
#include "os/serial_ports.h"
#include "os/termination.h"

namespace programmer_link {

namespace {
constexpr int kPort = objects::kProgrammerPort;
}  // namespace

std::string ComPortName(int number) { return os::ComName(number); }

void Link::IdentifyProgrammer() {
  identifyAnswered_ = false;
  SendCommandByte(CmdIdentify);
  SetNoProgressTicks(0);
  ReceiveLoop([this](std::uint8_t answer) {
    identifyAnswered_ = true;
    SetOperationStatus(answer == IdentifyReply ? StatusOk : StatusNoAnswer);
    return Exchange::Ends;
  });
  // Two or more bytes at once are never read (the exchange waits out its
  // time-out), yet the device did answer: not in step, so not a programmer.
  if (!identifyAnswered_) identifyAnswered_ = waitingAtTimeOut_ > 1;
}

void Link::TellOpened(const os::PortFailure& opened) {
  if (opened.kind != os::PortFailureKind::None || !openedNotice_) return;
  if (opened.withoutLock || opened.unseenProcesses > 0) openedNotice_(LastPortName(), opened);
}

// A name that stands for no device (most of them), or a port set that
// gives no reason, leaves nothing to tell.
void Link::NoteOutcome(PortOutcome::Kind kind, const os::PortFailure& failure) {
  if (kind == PortOutcome::Kind::NotOpened &&
      (failure.kind == os::PortFailureKind::NoDevice || failure.kind == os::PortFailureKind::None)) {
    return;
  }
  // The remembered name comes again in its turn: its last attempt counts.
  std::erase_if(searchOutcomes_, [this](const PortOutcome& o) { return o.comName == LastPortName(); });
  searchOutcomes_.push_back({LastPortName(), kind, failure});
}

void Link::FindProgrammer() {
  os::SerialPorts& ports = Ports();
  searchOutcomes_.clear();
  // What the ports would ask before each open (which other programs hold the
  // devices) they may look up once for every candidate, with the window
  // system kept running meanwhile.
  std::vector<std::string> candidates{LastPortName()};
  for (int n = os::kHighestComNumber; n > 0; --n) candidates.push_back(ComPortName(n));
  ports.BeginSearch(candidates, [this] { Host().Wait(0, {}); });
  struct SearchEnd {
    os::SerialPorts& ports;
    ~SearchEnd() { ports.EndSearch(); }
  } searchEnd{ports};
  // n = 256 stands for the remembered name, 255 down to 1 for COMn.
  for (int n = os::kHighestComNumber + 1; n > 0;) {
    if (n <= os::kHighestComNumber) SetLastPortName(ComPortName(n));
    --n;
    // A process told to end opens no further port.
    if (os::PendingTermination()) break;
    // Whether the open worked does not matter: a held connection to the
    // remembered port refuses a second open and stays as it was, and the
    // handshake then runs on it.
    ports.Open(kPort, LastPortName(), kProgrammerLineSettings);
    const os::PortFailure failure = ports.LastOpenFailure();
    if (!ports.IsOpen(kPort)) {
      NoteOutcome(PortOutcome::Kind::NotOpened, failure);
      continue;
    }
    TellOpened(failure);
    IdentifyProgrammer();
    if (OperationStatus() == StatusOk) {
      searchOutcomes_.clear();
      return;
    }
    NoteOutcome(identifyAnswered_ ? PortOutcome::Kind::NotAProgrammer : PortOutcome::Kind::Silent, failure);
    ports.Close(kPort);
  }
  SetOperationStatus(StatusNoAnswer);
}

void Link::FindProgrammerAt(const std::string& portName) {
  os::SerialPorts& ports = Ports();
  searchOutcomes_.clear();
  SetLastPortName(portName);
  // Whatever object 15 held goes first: the handshake is to run on the named port.
  ports.Close(kPort);
  ports.Open(kPort, portName, kProgrammerLineSettings);
  const os::PortFailure failure = ports.LastOpenFailure();
  if (!ports.IsOpen(kPort)) {
    // Named on purpose, a port without a device is worth telling too.
    if (failure.kind != os::PortFailureKind::None)
      searchOutcomes_.push_back({portName, PortOutcome::Kind::NotOpened, failure});
    SetOperationStatus(StatusNoAnswer);
    return;
  }
  if (os::PendingTermination()) {
    SetOperationStatus(StatusNoAnswer);
    return;
  }
  TellOpened(failure);
  IdentifyProgrammer();
  if (OperationStatus() == StatusOk) return;
  NoteOutcome(identifyAnswered_ ? PortOutcome::Kind::NotAProgrammer : PortOutcome::Kind::Silent, failure);
  ports.Close(kPort);
}

}  // namespace programmer_link
