#include "os/posix/port_transfer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// True when the line is ready for the event (or failed, so that the next
// call gives the error at once); false when the time is up.
bool WaitFor(int fd, short event, int milliseconds) {
  pollfd ready {fd, event, 0};
  for (;;) {
    int result = ::poll(&ready, 1, milliseconds);
    if (result > 0) return true;
    if (result == 0 || errno != EINTR) return false;
  }
}

}  // namespace

int Transfer(int fd, TransferDirection direction, int count, TransferTimeOuts timeOuts,
             const TransferCall& call) {
  const short event = direction == TransferDirection::In ? POLLIN : POLLOUT;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeOuts.totalMs);
  int done = 0;
  while (done < count) {
    int wait = MillisecondsLeft(deadline);
    // Between two bytes the interval applies, before the first only the total.
    if (done > 0 && timeOuts.intervalMs) wait = std::min(wait, *timeOuts.intervalMs);
    if (!WaitFor(fd, event, wait)) break;
    ssize_t n = call(done);
    if (n > 0) {
      done += static_cast<int>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return done;
}

}  // namespace os
