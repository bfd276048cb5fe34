// The waits as an exchange and the loops lean on them, on whichever
// backend the build has: a timed wait ends as soon as a watched input has
// something to read and lasts its time-out without, a queued event comes
// first, the blocking wait runs the probe's idle script, and once the
// process is told to end every wait ends and no requester shows.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <initializer_list>
#include <vector>

#include "os/termination.h"
#include "tests/support/scripted_requesters.h"
#include "tests/toolkit/contract/delayed_input.h"
#include "tests/toolkit/contract/fresh_toolkit.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using testsupport::DelayedInput;
using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;
using Clock = std::chrono::steady_clock;

constexpr int kWindow = 0;

class WaitTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ui().OpenWindow(kWindow, 300, 200, "main"));
    Ui().WaitEvent(0);  // shown, so no later wait starts with that
  }
};

double SecondsOfWait(int milliseconds, std::initializer_list<os::InputToWatch> watched, Event* event) {
  const auto start = Clock::now();
  std::vector<os::InputToWatch> inputs(watched);
  *event = Ui().WaitEvent(milliseconds, inputs);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 1 s wait ends with no event as soon as the device has input, and lasts
// its time-out without; inputs that are not set (a port without one) are
// left out.
TEST_F(WaitTest, ATimedWaitEndsWhenAWatchedInputHasSomethingToRead) {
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
    DelayedInput device(c.inputAfter);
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

// Input there from before keeps ending every wait at once (nothing here
// reads it), but a queued event still comes first.
TEST_F(WaitTest, AQueuedEventComesFirstAndInputAlreadyThereEndsTheWaitAtOnce) {
  DelayedInput device(std::chrono::milliseconds(1));
  Event event;
  SecondsOfWait(1000, {device.Input()}, &event);
  Probe().PostEvent({EventKind::Menu, 21});
  SecondsOfWait(1000, {device.Input()}, &event);
  EXPECT_EQ(event.kind, EventKind::Menu);
  EXPECT_EQ(event.source, 21);
  EXPECT_LT(SecondsOfWait(1000, {device.Input()}, &event), 0.5);
  EXPECT_EQ(event.kind, EventKind::None);
}

// Watching one input after another: each wait ends at the input it
// watches, and only at that one; input that the wait before watched (and
// that is still there) does not end a wait on another.
TEST_F(WaitTest, EachWaitWatchesItsOwnInputs) {
  Event event;
  DelayedInput first(std::chrono::milliseconds(10)), second(std::chrono::milliseconds(200));
  EXPECT_LT(SecondsOfWait(1000, {first.Input()}, &event), 0.5);  // first came, second not yet
  DelayedInput silent(std::chrono::milliseconds(0));
  EXPECT_GE(SecondsOfWait(100, {silent.Input()}, &event), 0.099);
  EXPECT_LT(SecondsOfWait(1000, {silent.Input(), second.Input()}, &event), 0.5);
  DelayedInput fourth(std::chrono::milliseconds(10));
  EXPECT_LT(SecondsOfWait(1000, {os::InputToWatch{}, fourth.Input()}, &event), 0.5);
}

// A click that comes during a timed wait (a timer's callback makes it)
// ends the wait with the click.
TEST_F(WaitTest, AnEventDuringATimedWaitEndsItWithTheEvent) {
  ASSERT_TRUE(Ui().CreateButton(7, 10, 10, 80, 25, "go"));
  Ui().StartTimer(kWindow, 17, 10, [] {
    Ui().KillTimer(kWindow, 17);
    Probe().Click(7);
  });
  DelayedInput silent(std::chrono::milliseconds(0));
  Event event;
  EXPECT_LT(SecondsOfWait(5000, {silent.Input()}, &event), 2.5);
  EXPECT_EQ(event.kind, EventKind::Gadget);
  EXPECT_EQ(event.source, 7);
}

// The blocking wait runs the probe's idle script whenever it finds nothing
// to do, until the script has made an event.
TEST_F(WaitTest, TheBlockingWaitRunsTheIdleScriptUntilAnEventComes) {
  int idle = 0;
  Probe().SetIdleHook([&idle] {
    if (++idle == 3) Probe().RequestClose(kWindow);
  });
  Event event = Ui().WaitEvent();
  Probe().SetIdleHook(nullptr);
  EXPECT_EQ(idle, 3);
  EXPECT_EQ(event.kind, EventKind::Close);
  EXPECT_EQ(event.source, kWindow);
}

// Told to end, every wait ends at once: the blocking ones with a close
// event that names no window, each of them, so that every loop ends in
// order; and the requesters show nothing and answer as a dismissed one
// does. (The idle script gives the blocking wait an event of its own, so
// that a backend that misses the rule fails here instead of waiting.)
TEST_F(WaitTest, ToldToEndEveryWaitEndsAndNoRequesterShows) {
  os::InstallTerminationHandlers();
  std::raise(SIGTERM);
  ASSERT_NE(os::PendingTermination(), 0);
  Probe().PostEvent({EventKind::Menu, 21});
  Event event;
  EXPECT_LT(SecondsOfWait(10000, {}, &event), 5.0);
  EXPECT_EQ(event.source, 21) << "an event queued before still comes";
  EXPECT_LT(SecondsOfWait(10000, {}, &event), 5.0);
  EXPECT_EQ(event.kind, EventKind::None);
  Probe().SetIdleHook([] { Probe().PostEvent({EventKind::Gadget, 99}); });
  for (int wait = 0; wait < 2; ++wait) {
    event = Ui().WaitEvent();
    EXPECT_EQ(event.kind, EventKind::Close) << "wait " << wait;
    EXPECT_EQ(event.source, toolkit::kNoOwner) << "wait " << wait;
  }
  Probe().SetIdleHook(nullptr);
  EXPECT_EQ(Ui().MessageBox("t", "x", toolkit::MbYesNo), toolkit::IdNo);
  EXPECT_EQ(Ui().MessageBox("t", "x", toolkit::MbIconError), toolkit::IdOk);
  EXPECT_EQ(Ui().OpenFileRequester("t", "", "", 0), "");
  EXPECT_EQ(Ui().SaveFileRequester("t", "", "", 0), "");
  EXPECT_TRUE(testsupport::Requesters().Calls().empty())
      << "a requester was shown to a process on its way out";
}

}  // namespace
