// An event that a timer of the system's thread pool sets once the delay is
// over, as a port's reader would when bytes come; nothing resets it.
#include "tests/toolkit/contract/delayed_input.h"

#include "toolkit/win32/win32_api.h"

namespace testsupport {

struct DelayedInput::Native {
  HANDLE event = nullptr;
  HANDLE timer = nullptr;
  static void CALLBACK Signal(void* event, BOOLEAN) { SetEvent(static_cast<HANDLE>(event)); }
};

DelayedInput::DelayedInput(std::chrono::milliseconds delay) : native_(std::make_unique<Native>()) {
  native_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (delay.count() > 0)
    CreateTimerQueueTimer(&native_->timer, nullptr, &Native::Signal, native_->event, DWORD(delay.count()), 0,
                          WT_EXECUTEONLYONCE);
}

DelayedInput::~DelayedInput() {
  if (native_->timer) DeleteTimerQueueTimer(nullptr, native_->timer, INVALID_HANDLE_VALUE);
  CloseHandle(native_->event);
}

os::InputToWatch DelayedInput::Input() const { return {reinterpret_cast<std::intptr_t>(native_->event)}; }

}  // namespace testsupport
