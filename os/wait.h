// Waiting for input without a window system: a program that has no toolkit
// sleeps here while the device works.
#pragma once

#include <span>

#include "os/input_to_watch.h"

namespace os {

// Waits up to `milliseconds` for input on any of the watched (unset ones
// are passed over); true when some has input to read (or has failed, so
// that reading it gives the error at once).
bool WaitForInput(std::span<const InputToWatch> watched, int milliseconds);

}  // namespace os
