// The serial link on object 15: line settings, the DTR rule of the sends,
// the receive loop every exchange waits in, and the no-progress time-out that
// turns silence into StatusNoAnswer. The sends and the loop are the link's
// (link.h); this header holds their constants and their rules.
#pragma once

#include "link/link.h"
#include "link/protocol.h"
#include "os/serial_ports.h"

namespace programmer_link {

using objects::StatusMismatch;
using objects::StatusNoAnswer;
using objects::StatusOk;
using objects::StatusUnstable;

// Link::NoProgressTicks counts 1000 ms ticks since the device last showed
// progress. Exchanges set it to 0; Link::NoProgressTick, called by the
// no-progress timer, adds 1. Above this many ticks an empty poll ends the
// exchange.
inline constexpr int kNoProgressLimit = 3;
// At most this many polls between two event waits.
inline constexpr int kPollBurst = 1001;
inline constexpr int kNoProgressTimerPeriodMs = 1000;
// The longest an event wait of the receive loop lasts: one period of the
// no-progress timer. It ends before that as soon as the device's answer
// comes in, a window event or the termination signal arrives, or a tick of
// the timer has run (the window system's timers end a wait by themselves;
// a host that ticks by its own clock ends it at the tick), so that the host
// sleeps once a turn and the time-out is still seen at the first poll
// after the fourth tick. On a port that gives nothing to watch the answer
// cannot end the wait, which then lasts 1 ms, as the loop polls on.
inline constexpr int kEventWaitMs = kNoProgressTimerPeriodMs;
inline constexpr int kUnwatchedEventWaitMs = 1;

inline constexpr os::LineSettings kProgrammerLineSettings{
    .baud = 9600,
    .dataBits = 8,
    .parity = os::Parity::None,
    .stopBits = os::StopBits::One,
    .ctsFlowControl = false,
    .rtsOn = false,
    .readIntervalMs = 100,
    .readPerByteMs = 10,
    .readConstantMs = 100,
    .writePerByteMs = 100,
    .writeConstantMs = 10,
};

// Link::SendCommandByte drops DTR, waits for the transmit queue to empty,
// writes the byte. Link::SendDataByte waits for the transmit queue to
// empty, writes the byte; DTR untouched. Both stop waiting when the port
// reports an error (a vanished device), or when the queue has not drained
// within the line's write time-out for one byte (a stuck adapter): the
// exchange then ends through the no-progress time-out.
//
// Link::ReceiveLoop waits for device bytes on object 15 and hands each one
// to the handler, with DTR already raised. Before every burst of polls the
// host waits 1 ms (LinkHost::Wait), ending early when input comes from the
// port; a burst ends at its first poll that finds nothing, or
// after 1001 polls that each found a byte. Reads only when exactly one byte
// waits. Returns when the handler ends the exchange, or with StatusNoAnswer
// when an empty poll finds NoProgressTicks above 3.

}  // namespace programmer_link
