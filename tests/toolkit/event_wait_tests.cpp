// The waits as an exchange leans on them: a timed wait that also ends when a
// watched descriptor has input, progress painted at the wait rather than
// inside the exchange, and a closed window taking its queued events with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "os/termination.h"
#include "tests/support/scripted_requesters.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"
#include "tests/support/fresh_state.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;
using Clock = std::chrono::steady_clock;

constexpr int kWindow = 0;
constexpr int kDialog = 1;

class EventWaitTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Ui().OpenWindow(kWindow, 300, 200, "main")); }
};

// A descriptor that becomes readable once the delay is over (never for 0).
class Alarm {
 public:
  explicit Alarm(std::chrono::milliseconds delay) : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    itimerspec when {};
    when.it_value.tv_nsec = std::chrono::nanoseconds(delay).count();
    ::timerfd_settime(fd_, 0, &when, nullptr);
  }
  ~Alarm() { ::close(fd_); }
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

double SecondsOfWait(int milliseconds, std::initializer_list<int> watched, Event* event) {
  auto start = Clock::now();
  std::vector<os::InputToWatch> inputs;
  for (int descriptor : watched) inputs.push_back({.handle = descriptor});
  *event = Ui().WaitEvent(milliseconds, inputs);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 1 s wait ends with no event as soon as the device has input, and lasts
// its time-out without; descriptors of -1 (a port without one) are left out.
TEST_F(EventWaitTest, ATimedWaitEndsWhenAWatchedDescriptorHasInput) {
  Ui().WaitEvent(0);  // the window is shown, so no later wait starts with that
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
    Alarm device(c.inputAfter);
    Event event;
    double took = SecondsOfWait(1000, {-1, device.Get()}, &event);
    EXPECT_EQ(event.kind, EventKind::None);
    if (c.endsEarly) {
      EXPECT_LT(took, 0.5);
    } else {
      EXPECT_GE(took, 0.99);
    }
  }
}

// Input there from before keeps ending every wait at once (it is never read
// here), but a queued event still comes first.
TEST_F(EventWaitTest, AQueuedEventComesFirstAndInputAlreadyThereEndsTheWaitAtOnce) {
  Alarm device(std::chrono::milliseconds(1));
  Event event;
  SecondsOfWait(1000, {device.Get()}, &event);
  Probe().PostEvent({EventKind::Menu, 21});
  SecondsOfWait(1000, {device.Get()}, &event);
  EXPECT_EQ(event.kind, EventKind::Menu);
  EXPECT_EQ(event.source, 21);
  EXPECT_LT(SecondsOfWait(1000, {device.Get()}, &event), 0.5);
  EXPECT_EQ(event.kind, EventKind::None);
}

// Counts the wake-ups that input on a watched descriptor gives Qt, for
// every object of the application, while it lives.
class InputWakeUps : public QObject {
 public:
  InputWakeUps() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputWakeUps() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::SockAct) ++count;
    return false;
  }
};

// A blocking wait, which a menu event posted after `milliseconds` ends.
Event BlockingWaitEndedAfter(int milliseconds) {
  QTimer::singleShot(milliseconds, [] { Probe().PostEvent({EventKind::Menu, 21}); });
  return Ui().WaitEvent();
}

// The timed waits keep what they watch with from one to the next, but
// only a timed wait is woken by it: input left unread after a wait that it
// ended (a timerfd stays readable until it is read) does not wake the
// blocking wait after it, nor does the descriptor once it is closed; and
// when a new file comes under the same number, a wait on it ends at its
// input.
TEST_F(EventWaitTest, WatchedInputWakesOnlyTheTimedWaitsThatWatchIt) {
  Ui().WaitEvent(0);
  Event event;
  auto device = std::make_unique<Alarm>(std::chrono::milliseconds(10));
  const int number = device->Get();
  ASSERT_LT(SecondsOfWait(1000, {number}, &event), 0.5);
  {
    InputWakeUps wakeUps;
    EXPECT_EQ(BlockingWaitEndedAfter(100).source, 21);
    EXPECT_EQ(wakeUps.count, 0);
  }
  device.reset();
  {
    InputWakeUps wakeUps;
    EXPECT_EQ(BlockingWaitEndedAfter(100).source, 21);
    EXPECT_EQ(wakeUps.count, 0);
  }
  Alarm again(std::chrono::milliseconds(10));
  ASSERT_EQ(again.Get(), number);  // the lowest free descriptor
  EXPECT_LT(SecondsOfWait(1000, {number}, &event), 0.5);
  EXPECT_EQ(event.kind, EventKind::None);
}

// Watching one input after another: each wait ends at the input it
// watches, and only at that one; input that the wait before watched (and
// that is still there) does not end a wait on another.
TEST_F(EventWaitTest, EachWaitWatchesItsOwnInputs) {
  Ui().WaitEvent(0);
  Event event;
  Alarm first(std::chrono::milliseconds(10)), second(std::chrono::milliseconds(200));
  EXPECT_LT(SecondsOfWait(1000, {first.Get()}, &event), 0.5);  // first fired, second not yet
  Alarm third(std::chrono::milliseconds(0));
  EXPECT_GE(SecondsOfWait(100, {third.Get()}, &event), 0.099);
  EXPECT_LT(SecondsOfWait(1000, {third.Get(), second.Get()}, &event), 0.5);
  Alarm fourth(std::chrono::milliseconds(10));
  EXPECT_LT(SecondsOfWait(1000, {-1, fourth.Get()}, &event), 0.5);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

QProgressBar* TheProgressBar() {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) return bar;
  return nullptr;
}

// Qt paints a bar inside setValue; inside an exchange that holds up the next
// byte, so the toolkit hands a new value to the bar at the next wait. The
// value reads back at once all the same.
TEST_F(EventWaitTest, ProgressIsPaintedAtTheNextWaitNotWhenItIsSet) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateProgressBar(11, 10, 140, 280, 30, 0, 4096));
  ui.WaitEvent(0);
  ui.WaitEvent(20);  // shown and painted once
  QProgressBar* bar = TheProgressBar();
  ASSERT_NE(bar, nullptr);
  PaintCounter counter;
  bar->installEventFilter(&counter);

  ui.SetState(11, 2048);
  EXPECT_EQ(ui.State(11), 2048);
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(bar->value(), 0);
  ui.WaitEvent(0);
  EXPECT_EQ(bar->value(), 2048);
  EXPECT_GT(counter.paints, 0);

  // A value outside the range is ignored, as the bar itself ignores it, and
  // a new range takes what was set before it first.
  ui.SetState(11, 5000);
  EXPECT_EQ(ui.State(11), 2048);
  ui.SetState(11, 4000);
  ui.SetAttribute(11, toolkit::kAttributeProgressMaximum, 2048);
  EXPECT_EQ(ui.State(11), bar->value());
  ui.WaitEvent(0);
  EXPECT_EQ(ui.State(11), bar->value());
  bar->removeEventFilter(&counter);
}

QWidget* TopLevelTitled(const char* title) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowTitle() == title) return widget;
  return nullptr;
}

// Two close requests reach the dialog as system messages together; one wait
// turns both into queued events. The dialog takes the first and closes: the
// second must not reach a later wait, where it would read as the main
// window's close and end the application.
TEST_F(EventWaitTest, ClosingAWindowDropsTheCloseRequestsQueuedForIt) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.WaitEvent(0);
  QWidget* dialog = TopLevelTitled("dialog");
  ASSERT_NE(dialog, nullptr);
  QCoreApplication::postEvent(dialog, new QCloseEvent);
  QCoreApplication::postEvent(dialog, new QCloseEvent);
  Event first = ui.WaitEvent();
  EXPECT_EQ(first.kind, EventKind::Close);
  EXPECT_EQ(first.source, kDialog);
  ui.CloseWindow(kDialog);
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None);
  EXPECT_TRUE(probe.IsWindowOpen(kWindow));
}

// Every kind of event a window gives goes with it; the other window's stay,
// in their order.
TEST_F(EventWaitTest, ClosingAWindowDropsAllItsQueuedEventsAndOnlyThose) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(4, 10, 10, 80, 25, "main");
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.CreateButton(7, 10, 10, 80, 25, "dialog");
  ui.CreateMenu(18, kDialog);
  ui.MenuTitle("File");
  ui.MenuItem(19, "Open");
  ui.AddShortcut(kDialog, toolkit::Key::AltF4, 23);
  ui.WaitEvent(0);

  probe.Click(4);
  probe.Click(7);
  probe.ChooseMenuItem(19);
  probe.PostEvent({EventKind::Menu, 23});  // the dialog's shortcut
  probe.RequestClose(kDialog);
  probe.RequestClose(kWindow);
  probe.PostEvent({EventKind::Gadget, 99});  // names nothing: no window to go with
  ui.CloseWindow(kDialog);

  std::vector<std::pair<EventKind, int>> left;
  for (Event e = ui.WaitEvent(0); e.kind != EventKind::None; e = ui.WaitEvent(0))
    left.emplace_back(e.kind, e.source);
  EXPECT_EQ(left, (std::vector<std::pair<EventKind, int>>{
                      {EventKind::Gadget, 4}, {EventKind::Close, kWindow}, {EventKind::Gadget, 99}}));
}

}  // namespace

namespace {

// Told to end, every wait gives a close event that names no window at once
// and the requesters show
// nothing and answer as a dismissed one does.
TEST_F(EventWaitTest, ASignalToEndMakesEveryWaitACloseAndEveryRequesterAnEmptyAnswer) {
  os::InstallTerminationHandlers();
  std::raise(SIGTERM);
  Event event;
  EXPECT_LT(SecondsOfWait(5000, {}, &event), 1.0);
  EXPECT_EQ(event.kind, EventKind::None);
  event = Ui().WaitEvent();
  EXPECT_EQ(event.kind, EventKind::Close);
  EXPECT_EQ(event.source, toolkit::kNoOwner);
  EXPECT_EQ(Ui().MessageBox("t", "x", toolkit::MbYesNo), toolkit::IdNo);
  EXPECT_EQ(Ui().MessageBox("t", "x", toolkit::MbIconError), toolkit::IdOk);
  EXPECT_EQ(Ui().OpenFileRequester("t", "", "", 0), "");
  EXPECT_EQ(Ui().SaveFileRequester("t", "", "", 0), "");
  EXPECT_TRUE(testsupport::Requesters().Calls().empty()) << "a requester was shown to a process on its way out";
}

}  // namespace
