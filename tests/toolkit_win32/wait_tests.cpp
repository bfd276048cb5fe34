// The waits as an exchange leans on them: a timed wait ends as soon as a
// watched handle is signalled (the ports signal an event when input
// comes), lasts its time-out without, and hands out a queued event first.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <vector>

#include "tests/toolkit_win32/fresh_toolkit.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;
using Clock = std::chrono::steady_clock;

class WaitTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ui().OpenWindow(0, 300, 200, "main"));
    Ui().WaitEvent(0);  // shown, so no later wait starts with that
  }
};

// An event that a timer of the system's thread pool sets once the delay is
// over, as a port's reader would when bytes come (never for 0).
class Device {
 public:
  explicit Device(std::chrono::milliseconds delay) : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (delay.count() > 0)
      CreateTimerQueueTimer(&timer_, nullptr, &Device::Signal, event_, DWORD(delay.count()), 0,
                            WT_EXECUTEONLYONCE);
  }
  ~Device() {
    if (timer_) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    CloseHandle(event_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  os::InputToWatch Input() const { return {reinterpret_cast<std::intptr_t>(event_)}; }

 private:
  static void CALLBACK Signal(void* event, BOOLEAN) { SetEvent(static_cast<HANDLE>(event)); }
  HANDLE event_;
  HANDLE timer_ = nullptr;
};

double SecondsOfWait(int milliseconds, std::initializer_list<os::InputToWatch> watched,
                     Event* event) {
  const auto start = Clock::now();
  std::vector<os::InputToWatch> inputs(watched);
  *event = Ui().WaitEvent(milliseconds, inputs);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 1 s wait ends with no event as soon as the device's handle is
// signalled, and lasts its time-out without; inputs that are not set (a
// port without one) are left out.
TEST_F(WaitTest, ATimedWaitEndsWhenAWatchedHandleIsSignalled) {
  struct Case {
    const char* what;
    std::chrono::milliseconds inputAfter;  // 0: no input comes
    bool endsEarly;
  } cases[] = {
      {"input after 10 ms", std::chrono::milliseconds(10), true},
      {"no input", std::chrono::milliseconds(0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device device(c.inputAfter);
    Event event;
    const double took = SecondsOfWait(1000, {os::InputToWatch{}, device.Input()}, &event);
    EXPECT_EQ(event.kind, EventKind::None);
    if (c.endsEarly) {
      EXPECT_LT(took, 0.5);
    } else {
      EXPECT_GE(took, 0.99);
    }
  }
}

// A handle signalled from before keeps ending every wait at once (nothing
// here resets it), but a queued event still comes first.
TEST_F(WaitTest, AQueuedEventComesFirstAndInputAlreadyThereEndsTheWaitAtOnce) {
  Device device(std::chrono::milliseconds(1));
  Event event;
  SecondsOfWait(1000, {device.Input()}, &event);
  Probe().PostEvent({EventKind::Menu, 21});
  SecondsOfWait(1000, {device.Input()}, &event);
  EXPECT_EQ(event.kind, EventKind::Menu);
  EXPECT_EQ(event.source, 21);
  EXPECT_LT(SecondsOfWait(1000, {device.Input()}, &event), 0.5);
  EXPECT_EQ(event.kind, EventKind::None);
}

// A click that comes during a timed wait ends it with the click.
TEST_F(WaitTest, AnEventDuringATimedWaitEndsItWithTheEvent) {
  ASSERT_TRUE(Ui().CreateButton(7, 10, 10, 80, 25, "go"));
  HWND button = FindWindowExW(testsupport::ToolkitWindow(L"main"), nullptr, L"Button", L"go");
  ASSERT_NE(button, nullptr);
  PostMessageW(button, BM_CLICK, 0, 0);
  Device silent(std::chrono::milliseconds(0));
  Event event;
  EXPECT_LT(SecondsOfWait(1000, {silent.Input()}, &event), 0.5);
  EXPECT_EQ(event.kind, EventKind::Gadget);
  EXPECT_EQ(event.source, 7);
}

// The blocking wait runs the probe's idle script whenever it finds nothing
// to do, until the script has made an event.
TEST_F(WaitTest, TheBlockingWaitRunsTheIdleScriptUntilAnEventComes) {
  int idle = 0;
  Probe().SetIdleHook([&idle] {
    if (++idle == 3) Probe().RequestClose(0);
  });
  Event event = Ui().WaitEvent();
  Probe().SetIdleHook(nullptr);
  EXPECT_EQ(idle, 3);
  EXPECT_EQ(event.kind, EventKind::Close);
  EXPECT_EQ(event.source, 0);
}

}  // namespace
