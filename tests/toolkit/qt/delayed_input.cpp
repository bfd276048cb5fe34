// A timer descriptor: readable from the end of its delay until it is read.
#include "tests/toolkit/contract/delayed_input.h"

#include <sys/timerfd.h>
#include <unistd.h>

namespace testsupport {

struct DelayedInput::Native {
  int fd = -1;
};

DelayedInput::DelayedInput(std::chrono::milliseconds delay) : native_(std::make_unique<Native>()) {
  native_->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  itimerspec when{};
  when.it_value.tv_sec = delay.count() / 1000;
  when.it_value.tv_nsec = (delay.count() % 1000) * 1000000;
  ::timerfd_settime(native_->fd, 0, &when, nullptr);
}

DelayedInput::~DelayedInput() { ::close(native_->fd); }

os::InputToWatch DelayedInput::Input() const { return {.handle = native_->fd}; }

}  // namespace testsupport
