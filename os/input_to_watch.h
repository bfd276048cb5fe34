// Something an event wait can watch for input, so that a wait for the
// window system ends as soon as a device answers: a file descriptor on
// POSIX systems, a handle that gets signalled on Windows.
#pragma once

#include <cstdint>

namespace os {

struct InputToWatch {
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle = kNone;

  bool IsSet() const { return handle != kNone; }
  bool operator==(const InputToWatch&) const = default;
};

}  // namespace os
