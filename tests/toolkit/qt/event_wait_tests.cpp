// What only the Qt backend shows of the waits: Qt's read notifiers wake
// only the timed waits that watch them, Qt paints progress at the wait
// rather than inside the exchange, and the close events Qt itself posts go
// with their window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tests/toolkit/contract/delayed_input.h"
#include "tests/toolkit/contract/fresh_toolkit.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;
using Clock = std::chrono::steady_clock;

constexpr int kWindow = 0;
constexpr int kDialog = 1;

class EventWaitTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Ui().OpenWindow(kWindow, 300, 200, "main")); }
};

double SecondsOfWait(int milliseconds, std::initializer_list<os::InputToWatch> watched, Event* event) {
  auto start = Clock::now();
  std::vector<os::InputToWatch> inputs(watched);
  *event = Ui().WaitEvent(milliseconds, inputs);
  return std::chrono::duration<double>(Clock::now() - start).count();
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
  auto device = std::make_unique<testsupport::DelayedInput>(std::chrono::milliseconds(10));
  const os::InputToWatch number = device->Input();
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
  testsupport::DelayedInput again(std::chrono::milliseconds(10));
  ASSERT_EQ(again.Input(), number);  // the lowest free descriptor
  EXPECT_LT(SecondsOfWait(1000, {number}, &event), 0.5);
  EXPECT_EQ(event.kind, EventKind::None);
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

}  // namespace
