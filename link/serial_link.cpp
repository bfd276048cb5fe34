#include "link/serial_link.h"

#include <chrono>

#include "link/link_host.h"
#include "objects/objects.h"

namespace programmer_link {

namespace {

struct LinkState {
  Status operationStatus = StatusOk;
  int noProgressTicks = 0;
};

LinkState& State() {
  static LinkState state;
  return state;
}

constexpr int kPort = objects::kProgrammerPort;

// A queue that holds one byte longer than the line's write time-out for it
// never drains (a stuck adapter); waiting on would freeze the application,
// since nothing services the window system here. The byte then goes out
// behind it, and the silence that follows times the exchange out.
constexpr auto kTransmitPatience = std::chrono::milliseconds(
    kProgrammerLineSettings.writePerByteMs + kProgrammerLineSettings.writeConstantMs);

void WaitForEmptyTransmitQueue() {
  // An error count (-1) ends the wait as well: a vanished device never
  // drains its queue either.
  const auto deadline = std::chrono::steady_clock::now() + kTransmitPatience;
  while (os::Ports().BytesOut(kPort) > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

void WriteByte(std::uint8_t value) { os::Ports().Write(kPort, &value, 1); }

// The wait is there to keep the dialog painted and the timer ticking, not to
// hold up the exchange: it ends as soon as the device's answer comes in.
void EventWait(const os::SerialPorts& ports) {
  Host().ServiceWindowSystem(kEventWaitMs, ports.InputDescriptor(kPort));
}

}  // namespace

Status OperationStatus() { return State().operationStatus; }
void SetOperationStatus(Status status) { State().operationStatus = status; }

int NoProgressTicks() { return State().noProgressTicks; }
void SetNoProgressTicks(int ticks) { State().noProgressTicks = ticks; }
void NoProgressTick() { ++State().noProgressTicks; }

void SendCommandByte(std::uint8_t value) {
  os::Ports().SetDtr(kPort, false);
  WaitForEmptyTransmitQueue();
  WriteByte(value);
}

void SendDataByte(std::uint8_t value) {
  WaitForEmptyTransmitQueue();
  WriteByte(value);
}

void ReceiveLoop(const ByteHandler& handler) {
  os::SerialPorts& ports = os::Ports();
  for (;;) {
    EventWait(ports);
    for (int poll = 0; poll < kPollBurst; ++poll) {
      // Exactly one: with two or more waiting the device is out of step,
      // and nothing is read.
      if (ports.BytesIn(kPort) == 1) {
        std::uint8_t byte = 0;
        ports.Read(kPort, &byte, 1);
        ports.SetDtr(kPort, true);
        if (handler(byte) == Exchange::Ends) return;
      } else if (NoProgressTicks() > kNoProgressLimit) {
        SetOperationStatus(StatusNoAnswer);
        return;
      }
    }
  }
}

}  // namespace programmer_link
