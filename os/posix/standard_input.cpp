#include "os/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "os/termination.h"

namespace os {

// The read waits in poll, beside the termination signals' own input: a
// read itself would be restarted after the handler (SA_RESTART) and wait on.
std::int64_t ReadStandardInput(void* buffer, std::size_t count) {
  const InputToWatch termination = TerminationInput();
  for (;;) {
    if (PendingTermination()) return -1;
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {-1, POLLIN, 0}};
    if (termination.IsSet()) watched[1].fd = static_cast<int>(termination.handle);
    const int ready = ::poll(watched, termination.IsSet() ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (PendingTermination()) return -1;
    // Not readable: poll failed, or the input is no stream poll can watch
    // (the read then tells its error or its bytes).
    if (ready > 0 && watched[0].revents == 0) continue;
    const ssize_t got = ::read(STDIN_FILENO, buffer, count);
    if (got >= 0) return got;
    // A non-blocking input with nothing yet: wait again.
    if (errno == EINTR || errno == EAGAIN) continue;
    return -1;
  }
}

}  // namespace os
