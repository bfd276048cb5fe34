// Input for the timed waits to watch, as a device's port gives it: it has
// something to read once its delay is over, and never for a delay of 0.
// Each system makes it its own way (a timer descriptor, an event a timer
// sets), in the backend's test folder.
#pragma once

#include <chrono>
#include <memory>

#include "os/input_to_watch.h"

namespace testsupport {

class DelayedInput {
 public:
  explicit DelayedInput(std::chrono::milliseconds delay);
  ~DelayedInput();
  DelayedInput(const DelayedInput&) = delete;
  DelayedInput& operator=(const DelayedInput&) = delete;
  os::InputToWatch Input() const;

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace testsupport
