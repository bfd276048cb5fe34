#include "link/serial_link.h"

#include <chrono>
#include <span>

#include "link/link.h"
#include "link/link_host.h"
#include "objects/objects.h"
#include "os/serial_ports.h"
#include "os/termination.h"

namespace programmer_link {

namespace {

constexpr int kPort = objects::kProgrammerPort;

// A queue that holds one byte longer than the line's write time-out for it
// never drains (a stuck adapter); waiting on would freeze the application,
// since nothing services the window system here. The byte then goes out
// behind it, and the silence that follows times the exchange out.
constexpr auto kTransmitPatience = std::chrono::milliseconds(kProgrammerLineSettings.writePerByteMs +
                                                             kProgrammerLineSettings.writeConstantMs);

// How long an answer already under way may take to arrive: the line's read
// interval.
constexpr auto kAnswerInFlight = std::chrono::milliseconds(kProgrammerLineSettings.readIntervalMs);

}  // namespace

void Link::WaitForEmptyTransmitQueue(int number) {
  // An error count (-1) ends the wait as well: a vanished device never
  // drains its queue either.
  const auto deadline = std::chrono::steady_clock::now() + kTransmitPatience;
  while (Ports().BytesOut(number) > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

void Link::WriteByte(int number, std::uint8_t value) { Ports().Write(number, &value, 1); }

void Link::SendCommandByte(std::uint8_t value) { SendCommandByteOn(kPort, value); }

void Link::SendCommandByteOn(int number, std::uint8_t value) {
  Ports().SetDtr(number, false);
  WaitForEmptyTransmitQueue(number);
  WriteByte(number, value);
}

void Link::SendDataByte(std::uint8_t value) {
  WaitForEmptyTransmitQueue(kPort);
  WriteByte(kPort, value);
}

void Link::ReceiveLoop(const ByteHandler& handler) {
  os::SerialPorts& ports = Ports();
  waitingAtTimeOut_ = 0;
  for (;;) {
    // The wait keeps the dialog painted and the timer ticking, and it is
    // where the host sleeps while the device works, once a turn: it ends as
    // soon as the device's answer comes in, or at the timer's next tick.
    const os::InputToWatch input = ports.WatchedInput(kPort);
    Host().Wait(input.IsSet() ? kEventWaitMs : kUnwatchedEventWaitMs, {&input, 1});
    if (os::PendingTermination()) return StopForTermination();
    // A burst polls on without pause while the device keeps answering, up
    // to 1001 polls; the first poll that finds nothing ends it.
    for (int poll = 0; poll < kPollBurst; ++poll) {
      // Exactly one: with two or more waiting the device is out of step,
      // and nothing is read.
      const int waiting = ports.BytesIn(kPort);
      if (waiting == 1) {
        std::uint8_t byte = 0;
        ports.Read(kPort, &byte, 1);
        ports.SetDtr(kPort, true);
        if (handler(byte) == Exchange::Ends) return;
      } else if (NoProgressTicks() > kNoProgressLimit) {
        waitingAtTimeOut_ = waiting;
        SetOperationStatus(StatusNoAnswer);
        return;
      } else {
        break;
      }
    }
  }
}

void Link::StopForTermination() {
  // The device goes back to waiting for a command where the exchange has an
  // end; an identify handshake has none.
  if (endByteDue_) SendCommandByte(CmdEnd);
  const int numbers[] = {kPort};
  ReadAwayAnswersInFlight(numbers);
  SetOperationStatus(StatusNoAnswer);
}

void Link::ReadAwayAnswersInFlight(std::span<const int> numbers) {
  // The answer a device was making when the exchange stopped is read away,
  // so that the next run's handshake does not take it for its answer.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerInFlight;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const int number : numbers) {
      std::uint8_t byte = 0;
      if (Ports().BytesIn(number) > 0) Ports().Read(number, &byte, 1);
    }
  }
}

}  // namespace programmer_link
