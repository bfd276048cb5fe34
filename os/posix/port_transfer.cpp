#include "os/posix/port_transfer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, so that a wait never ends before its moment.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// True when the line is ready for the event (or failed, so that the next
// call gives the error at once); false when the moment has come. A signal
// that interrupts the wait does not move the moment: the wait goes on for
// what is left of it.
bool WaitFor(int fd, short event, Clock::time_point until) {
  pollfd ready{fd, event, 0};
  for (;;) {
    int result = ::poll(&ready, 1, MillisecondsLeft(until));
    if (result > 0) return true;
    if (result == 0 || errno != EINTR) return false;
  }
}

}  // namespace

int Transfer(int fd, TransferDirection direction, int count, TransferTimeOuts timeOuts,
             const TransferCall& call) {
  const short event = direction == TransferDirection::In ? POLLIN : POLLOUT;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeOuts.totalMs);
  Clock::time_point lastMoved;
  int done = 0;
  while (done < count) {
    auto until = deadline;
    // Between two bytes the interval applies, counted from the last one that
    // moved; before the first only the total.
    if (done > 0 && timeOuts.intervalMs) {
      until = std::min(until, lastMoved + std::chrono::milliseconds(*timeOuts.intervalMs));
    }
    // The descriptor does not block: the call comes first, and the wait
    // only when the line is not ready, so that a byte already there costs
    // no poll.
    ssize_t n = call(done);
    if (n > 0) {
      done += static_cast<int>(n);
      lastMoved = Clock::now();
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    if (!WaitFor(fd, event, until)) break;
  }
  return done;
}

}  // namespace os
