#include "os/wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace os {

bool WaitForInput(std::span<const InputToWatch> watched, int milliseconds) {
  std::vector<pollfd> ready;
  for (const InputToWatch& input : watched)
    if (input.IsSet()) ready.push_back({static_cast<int>(input.handle), POLLIN, 0});
  // A signal that interrupts the wait is no input: the rest of the time is
  // waited out (the handler's own pipe, when watched, ends it).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Rounded up: a wait never ends before its time.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    const int result = ::poll(ready.data(), ready.size(), wait);
    if (result > 0) return true;
    if (result == 0 || errno != EINTR) return false;
  }
}

}  // namespace os
