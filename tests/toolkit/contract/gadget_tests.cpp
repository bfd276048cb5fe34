// The toolkit's contract as the rest of the application relies on it, on
// whichever backend the build has: object numbers, events, windows and
// what closing one takes, gadgets and the kinds each operation applies to,
// timers, shortcuts, the status bar and images.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/recording_editor.h"
#include "tests/toolkit/contract/fresh_toolkit.h"
#include "tests/toolkit/contract/tiny_icon.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;
using Events = std::vector<std::pair<EventKind, int>>;

constexpr int kWindow = 0;
constexpr int kDialog = 1;

class ToolkitTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ui().OpenWindow(kWindow, 400, 300, "main"));
    Ui().WaitEvent(0);  // shown
  }
};

// Every event queued now, in its order.
Events QueuedEvents() {
  Events left;
  for (Event e = Ui().WaitEvent(0); e.kind != EventKind::None; e = Ui().WaitEvent(0))
    left.emplace_back(e.kind, e.source);
  return left;
}

TEST_F(ToolkitTest, NumbersThatNameNothingDoNothingAndGiveZero) {
  constexpr int kNothing = 99;
  auto& ui = Ui();
  auto probe = Probe();
  ui.SetText(kNothing, "x");
  ui.SetState(kNothing, 5);
  ui.SetAttribute(kNothing, toolkit::kAttributeProgressMaximum, 7);
  ui.AddItem(kNothing, 0, "line");
  ui.SetItemText(kNothing, 0, "line");
  ui.ClearItems(kNothing);
  ui.DisableGadget(kNothing, true);
  ui.SetToolTip(kNothing, "tip");
  ui.SetWindowTitle(kNothing, "t");
  ui.EnableWindow(kNothing, false);
  ui.CloseWindow(kNothing);
  ui.KillTimer(kNothing, 17);
  ui.StartTimer(kNothing, 17, 10, [] { ADD_FAILURE() << "a timer of no window ran"; });
  ui.AddShortcut(kNothing, toolkit::Key::AltF4, 23);
  ui.SetStatusText(kNothing, 0, "x");
  EXPECT_EQ(probe.Text(kNothing), "");
  EXPECT_EQ(ui.State(kNothing), 0);
  EXPECT_EQ(probe.Attribute(kNothing, toolkit::kAttributeProgressMaximum), 0);
  EXPECT_EQ(probe.CountItems(kNothing), 0);
  EXPECT_EQ(probe.ItemText(kNothing, 0), "");
  EXPECT_EQ(ui.Send(kNothing, 2181, 0, 0), 0);
  EXPECT_EQ(probe.WindowTitle(kNothing), "");
  EXPECT_FALSE(probe.IsWindowOpen(kNothing));
  EXPECT_FALSE(probe.IsWindowEnabled(kNothing));
  EXPECT_FALSE(probe.IsTimerRunning(kNothing, 17));
  EXPECT_EQ(probe.ShortcutEvent(kNothing, toolkit::Key::AltF4), 0);
  EXPECT_FALSE(probe.GadgetExists(kNothing));
  EXPECT_FALSE(probe.Click(kNothing));
  EXPECT_FALSE(probe.ChooseMenuItem(kNothing));
  EXPECT_EQ(probe.StatusText(kNothing, 0), "");
  EXPECT_FALSE(probe.ImageExists(kNothing));
  EXPECT_FALSE(ui.CreateStatusBar(16, kNothing));
  EXPECT_FALSE(ui.CreateMenu(18, kNothing));
  EXPECT_EQ(ui.WaitEvent(20).kind, EventKind::None);
}

// Each gadget operation applies to some kinds of gadget only; every other
// kind takes it as a number that names nothing. One row per kind, one
// column per operation: a lookup that let in a wrong kind shows here.
TEST_F(ToolkitTest, EachOperationAppliesOnlyToItsKindsOfGadget) {
  constexpr int kGadget = 30;
  constexpr unsigned kEditorSetText = 2181;
  struct Kind {
    const char* name;
    std::function<bool()> create;
    bool text, state, attribute, items, messages, click, control;
  };
  const Kind kinds[] = {
      {"button", [] { return Ui().CreateButton(kGadget, 1, 2, 30, 20, "old"); }, true, false, false, false,
       false, true, true},
      {"picture button", [] { return Ui().CreateImageButton(kGadget, 1, 2, 30, 20, 5); }, false, false, false,
       false, false, true, true},
      {"label", [] { return Ui().CreateLabel(kGadget, 1, 2, 30, 20, "old"); }, true, false, false, false,
       false, false, true},
      {"check box", [] { return Ui().CreateCheckBox(kGadget, 1, 2, 30, 20, "old"); }, true, true, false,
       false, false, true, true},
      {"progress bar", [] { return Ui().CreateProgressBar(kGadget, 1, 2, 30, 20, 0, 10); }, false, true, true,
       false, false, false, true},
      {"list", [] { return Ui().CreateList(kGadget, 1, 2, 30, 20, 8); }, false, false, false, true, false,
       false, true},
      // The recording editor has no window of its own.
      {"editor", [] { return Ui().CreateEditor(kGadget, 1, 2, 30, 20, nullptr); }, false, false, false, false,
       true, false, false},
  };
  auto& ui = Ui();
  auto probe = Probe();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    testsupport::Editor().Reset();
    ASSERT_TRUE(kind.create());
    ASSERT_TRUE(probe.GadgetExists(kGadget));

    ui.SetText(kGadget, "new");
    EXPECT_EQ(probe.Text(kGadget), kind.text ? "new" : "");
    ui.SetState(kGadget, 1);
    EXPECT_EQ(ui.State(kGadget), kind.state ? 1 : 0);
    ui.SetAttribute(kGadget, toolkit::kAttributeProgressMaximum, 7);
    EXPECT_EQ(probe.Attribute(kGadget, toolkit::kAttributeProgressMaximum), kind.attribute ? 7 : 0);
    ui.AddItem(kGadget, 0, "line");
    ui.SetItemText(kGadget, 0, "line 1");
    EXPECT_EQ(probe.CountItems(kGadget), kind.items ? 1 : 0);
    EXPECT_EQ(probe.ItemText(kGadget, 0), kind.items ? "line 1" : "");
    ui.Send(kGadget, kEditorSetText, 0, reinterpret_cast<std::intptr_t>("text"));
    EXPECT_EQ(testsupport::Editor().messages.size(), kind.messages ? 1u : 0u);

    ui.SetToolTip(kGadget, "tip");
    EXPECT_EQ(probe.ToolTip(kGadget), kind.control ? "tip" : "");
    int geometry[4] = {};
    EXPECT_EQ(probe.GadgetGeometry(kGadget, geometry), kind.control);
    if (kind.control) {
      EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{1, 2, 30, 20}));
    }
    EXPECT_EQ(probe.Click(kGadget), kind.click);
    EXPECT_EQ(ui.WaitEvent(0).source, kind.click ? kGadget : 0);
    ui.DisableGadget(kGadget, true);
    EXPECT_EQ(probe.IsGadgetDisabled(kGadget), kind.control);
    EXPECT_FALSE(probe.Click(kGadget));
    EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None);
  }
}

TEST_F(ToolkitTest, EditorGadgetNeedsAnEditorComponent) {
  Ui().SetEditorFactory(nullptr);
  EXPECT_FALSE(Ui().CreateEditor(14, 10, 20, 590, 520, nullptr));
  EXPECT_FALSE(Probe().GadgetExists(14));
}

// A gadget made under a number that is taken replaces the gadget there.
TEST_F(ToolkitTest, AGadgetMadeUnderATakenNumberReplacesTheOldOne) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateButton(7, 10, 10, 80, 25, "old"));
  ASSERT_TRUE(ui.CreateLabel(7, 10, 40, 80, 25, "new"));
  EXPECT_EQ(Probe().Text(7), "new");
  EXPECT_FALSE(Probe().Click(7)) << "a label takes no click";
}

TEST_F(ToolkitTest, ClicksOnEnabledButtonsAreGadgetEventsInTheOrderTheyCame) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(7, 10, 10, 80, 25, "go");
  ui.CreateButton(8, 10, 40, 80, 25, "stop");
  ui.DisableGadget(8, true);
  EXPECT_TRUE(probe.IsGadgetDisabled(8));
  EXPECT_FALSE(probe.Click(8));
  EXPECT_TRUE(probe.Click(7));
  probe.PostEvent({EventKind::Menu, 21});
  EXPECT_TRUE(probe.Click(7));
  EXPECT_EQ(QueuedEvents(), (Events{{EventKind::Gadget, 7}, {EventKind::Menu, 21}, {EventKind::Gadget, 7}}));
}

// The close box asks and the window stays; a disabled window (its owned
// window is open) takes no close request, no click and no menu choice.
TEST_F(ToolkitTest, CloseRequestsAndTheDisabledWindow) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(7, 10, 10, 80, 25, "go");
  ui.CreateMenu(18, kWindow);
  ui.MenuTitle("Файл");
  ui.MenuItem(19, "Открыть");
  probe.RequestClose(kWindow);
  Event event = ui.WaitEvent();
  EXPECT_EQ(event.kind, EventKind::Close);
  EXPECT_EQ(event.source, kWindow);
  EXPECT_TRUE(probe.IsWindowOpen(kWindow));

  ui.EnableWindow(kWindow, false);
  EXPECT_FALSE(probe.IsWindowEnabled(kWindow));
  probe.RequestClose(kWindow);
  EXPECT_FALSE(probe.Click(7));
  EXPECT_FALSE(probe.ChooseMenuItem(19));
  EXPECT_EQ(ui.WaitEvent(5).kind, EventKind::None);
  ui.EnableWindow(kWindow, true);
  EXPECT_TRUE(probe.ChooseMenuItem(19));
  event = ui.WaitEvent(5);
  EXPECT_EQ(event.kind, EventKind::Menu);
  EXPECT_EQ(event.source, 19);
}

// A new menu bar replaces the window's old one, items and all.
TEST_F(ToolkitTest, ANewMenuBarTakesTheOldOnesItems) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateMenu(18, kWindow));
  ui.MenuTitle("Файл");
  ui.MenuItem(19, "Открыть");
  ui.MenuSeparator();
  ui.MenuItem(20, "Выход");
  ASSERT_TRUE(ui.CreateMenu(18, kWindow));
  ui.MenuItem(21, "no title yet: nowhere to go");
  ui.MenuTitle("Программатор");
  ui.MenuItem(22, "Настройки");
  for (int gone : {19, 20, 21}) EXPECT_FALSE(probe.ChooseMenuItem(gone)) << gone;
  EXPECT_TRUE(probe.ChooseMenuItem(22));
  EXPECT_EQ(QueuedEvents(), (Events{{EventKind::Menu, 22}}));
}

TEST_F(ToolkitTest, TimerCallbacksRunOnlyInsideWaits) {
  auto& ui = Ui();
  auto probe = Probe();
  int ticks = 0;
  ui.StartTimer(kWindow, 17, 1, [&ticks] { ++ticks; });
  EXPECT_TRUE(probe.IsTimerRunning(kWindow, 17));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // due, but no wait has run
  EXPECT_EQ(ticks, 0);
  for (int i = 0; i < 50 && ticks == 0; ++i) ui.WaitEvent(5);
  EXPECT_GT(ticks, 0);
  ui.KillTimer(kWindow, 17);
  EXPECT_FALSE(probe.IsTimerRunning(kWindow, 17));
  int seen = ticks;
  ui.WaitEvent(30);
  EXPECT_EQ(ticks, seen);
}

// A callback that kills its own timer runs once.
TEST_F(ToolkitTest, ATimerKilledByItsOwnCallbackRunsOnce) {
  auto& ui = Ui();
  int ticks = 0;
  ui.StartTimer(kWindow, 17, 1, [&ticks] {
    ++ticks;
    Ui().KillTimer(kWindow, 17);
  });
  for (int i = 0; i < 50 && ticks == 0; ++i) ui.WaitEvent(5);
  for (int i = 0; i < 10; ++i) ui.WaitEvent(5);
  EXPECT_EQ(ticks, 1);
}

// Every kind of event a window gives goes with it when it closes, with its
// gadgets and timers; the other window's events stay, in their order, and
// gadgets made next go into the owner again.
TEST_F(ToolkitTest, ClosingAWindowTakesItsGadgetsTimersAndEvents) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(4, 10, 10, 80, 25, "main");
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.CreateButton(7, 10, 10, 80, 25, "in dialog");
  ui.CreateMenu(18, kDialog);
  ui.MenuTitle("File");
  ui.MenuItem(19, "Open");
  ui.AddShortcut(kDialog, toolkit::Key::AltF4, 23);
  ui.StartTimer(kDialog, 17, 1000, [] {});
  ui.WaitEvent(0);

  probe.Click(4);
  probe.Click(7);
  probe.ChooseMenuItem(19);
  probe.PostEvent({EventKind::Menu, 23});  // the dialog's shortcut
  probe.RequestClose(kDialog);
  probe.RequestClose(kDialog);
  probe.RequestClose(kWindow);
  probe.PostEvent({EventKind::Gadget, 99});  // names nothing: no window to go with
  ui.CloseWindow(kDialog);
  EXPECT_FALSE(probe.IsWindowOpen(kDialog));
  EXPECT_FALSE(probe.GadgetExists(7));
  EXPECT_FALSE(probe.IsTimerRunning(kDialog, 17));
  EXPECT_FALSE(probe.ChooseMenuItem(19));
  EXPECT_TRUE(probe.IsWindowOpen(kWindow));
  EXPECT_EQ(QueuedEvents(),
            (Events{{EventKind::Gadget, 4}, {EventKind::Close, kWindow}, {EventKind::Gadget, 99}}));
  EXPECT_TRUE(ui.CreateButton(7, 1, 1, 50, 20, "in main"));
  EXPECT_EQ(probe.Text(7), "in main");
}

// Owned windows close before their owners, whichever carries the higher
// number (here the owner is 5 and what it owns is 2); the toolkit works
// on afterwards.
TEST_F(ToolkitTest, CloseAllClosesOwnedWindowsFirstWhateverTheirNumbers) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(5, 200, 100, "owner", kWindow));
  ASSERT_TRUE(ui.OpenWindow(2, 100, 50, "owned", 5));
  Probe().PostEvent({EventKind::Menu, 21});
  ui.CloseAll();
  for (int window : {kWindow, 5, 2}) EXPECT_FALSE(Probe().IsWindowOpen(window)) << window;
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None) << "an event outlived everything";
  EXPECT_FALSE(ui.CreateButton(7, 1, 1, 50, 20, "no window to go into"));
  EXPECT_TRUE(ui.OpenWindow(5, 200, 100, "again"));
  EXPECT_TRUE(Probe().IsWindowOpen(5));
}

// A window opened under a number that is taken replaces the window there.
TEST_F(ToolkitTest, AWindowOpenedUnderATakenNumberReplacesTheOldOne) {
  auto& ui = Ui();
  ui.CreateButton(7, 10, 10, 80, 25, "go");
  ASSERT_TRUE(ui.OpenWindow(kWindow, 200, 100, "again"));
  EXPECT_EQ(Probe().WindowTitle(kWindow), "again");
  EXPECT_FALSE(Probe().GadgetExists(7));
}

TEST_F(ToolkitTest, ListLinesInsertAtTheirPositionAndAreReplacedInPlace) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateList(6, 10, 10, 300, 200, toolkit::kListStyleClickToggles));
  ui.AddItem(6, 0, "first");
  ui.AddItem(6, 1, "third");
  ui.AddItem(6, 1, "second");
  ui.AddItem(6, 99, "last");
  ui.SetItemText(6, 0, "zeroth");
  ui.SetItemText(6, 4, "past the end");
  ASSERT_EQ(probe.CountItems(6), 4);
  EXPECT_EQ(probe.ItemText(6, 0), "zeroth");
  EXPECT_EQ(probe.ItemText(6, 1), "second");
  EXPECT_EQ(probe.ItemText(6, 2), "third");
  EXPECT_EQ(probe.ItemText(6, 3), "last");
  EXPECT_EQ(probe.ItemText(6, 4), "");
  ui.ClearItems(6);
  EXPECT_EQ(probe.CountItems(6), 0);
}

// A progress value reads back at once; one outside the range is ignored,
// and a new range takes what was set before it first.
TEST_F(ToolkitTest, ProgressBarKeepsItsMaximumAndValue) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateProgressBar(11, 10, 140, 280, 30, 0, 0));
  EXPECT_EQ(probe.Attribute(11, toolkit::kAttributeProgressMaximum), 0);
  EXPECT_EQ(ui.State(11), 0);
  ui.SetAttribute(11, toolkit::kAttributeProgressMaximum, 4096);
  ui.SetState(11, 4096);
  EXPECT_EQ(probe.Attribute(11, toolkit::kAttributeProgressMaximum), 4096);
  EXPECT_EQ(ui.State(11), 4096);
  ui.SetState(11, 2048);
  ui.WaitEvent(0);
  EXPECT_EQ(ui.State(11), 2048);
  ui.SetState(11, 5000);
  ui.SetState(11, -1);
  EXPECT_EQ(ui.State(11), 2048);
  ui.SetState(11, 4000);
  ui.SetAttribute(11, toolkit::kAttributeProgressMaximum, 4000);
  EXPECT_EQ(ui.State(11), 4000);
  ui.WaitEvent(0);
  EXPECT_EQ(ui.State(11), 4000);
}

// Progress reaches its control at most once a display frame, whatever the
// waits between, and only once it moves the bar by a few pixels: a value
// set when the last frame is long past shows at the next wait; many set
// within one frame make no native call until the next frame, which shows
// the last of them; a move too small to see waits for more, but an end of
// the range does not; and the last value set always shows, at the latest
// when the program idles in a blocking wait. The frames are counted on a
// clock the test moves. The bar is 280 pixels wide over 4096 values: a
// step of 4 pixels is 59 values.
TEST_F(ToolkitTest, ProgressReachesItsControlOnceAFrameAndTheLastValueAlwaysShows) {
  auto& ui = Ui();
  auto probe = Probe();
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  probe.SetFrameClock([&now] { return now; });
  ASSERT_TRUE(ui.CreateProgressBar(11, 10, 140, 280, 30, 0, 4096));
  const int before = probe.ProgressShowCalls(11);

  ui.SetState(11, 100);
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 1);
  EXPECT_EQ(probe.ProgressShown(11), 100);
  for (int value = 101; value <= 200; ++value) {  // a read's turns within one frame
    ui.SetState(11, value);
    ui.WaitEvent(0);
    now += std::chrono::microseconds(100);
  }
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 1) << "no native call before the next frame";
  EXPECT_EQ(probe.ProgressShown(11), 100);
  EXPECT_EQ(ui.State(11), 200) << "the value set reads back at once";

  now += std::chrono::milliseconds(7);  // the next frame is due
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 2);
  EXPECT_EQ(probe.ProgressShown(11), 200);
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 2) << "nothing new, nothing shown";

  now += std::chrono::milliseconds(20);
  ui.SetState(11, 258);  // 3.97 pixels on
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 2) << "a move too small to see waits";
  EXPECT_EQ(ui.State(11), 258);
  ui.SetState(11, 259);  // 4.03 pixels on
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 3);
  EXPECT_EQ(probe.ProgressShown(11), 259);

  now += std::chrono::milliseconds(20);
  ui.SetState(11, 0);  // an end of the range: a new operation starts
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShown(11), 0);
  now += std::chrono::milliseconds(20);
  ui.SetState(11, 4096);
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShown(11), 4096);
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 5);

  ui.SetState(11, 4090);  // the last value, within the frame just shown
  ui.WaitEvent(0);
  now += std::chrono::milliseconds(20);
  ui.SetState(11, 4095);  // and too small a move for the next
  ui.WaitEvent(0);
  EXPECT_EQ(probe.ProgressShown(11), 4096);
  probe.PostEvent({EventKind::Gadget, 11});
  EXPECT_EQ(ui.WaitEvent().source, 11);
  EXPECT_EQ(probe.ProgressShowCalls(11), before + 6);
  EXPECT_EQ(probe.ProgressShown(11), 4095);
  EXPECT_EQ(ui.State(11), 4095);
  probe.SetFrameClock(nullptr);
}

TEST_F(ToolkitTest, CheckBoxStateTogglesOnAClickAndLabelsTakeTheirTexts) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateCheckBox(24, 20, 50, 400, 20, "Отображать"));
  EXPECT_EQ(ui.State(24), 0);
  ui.SetState(24, 1);
  EXPECT_EQ(ui.State(24), 1);
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None) << "setting the state is no click";
  EXPECT_TRUE(probe.Click(24));  // the box toggles itself and reports the click
  EXPECT_EQ(ui.State(24), 0);
  EXPECT_EQ(ui.WaitEvent(5).source, 24);
  EXPECT_EQ(probe.Text(24), "Отображать");
  ASSERT_TRUE(ui.CreateLabel(25, 10, 220, 250, 20, ""));
  ui.SetText(25, "Ждёмс");
  EXPECT_EQ(probe.Text(25), "Ждёмс");
}

TEST_F(ToolkitTest, ShortcutsBindAndAreRemovedTogether) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.AddShortcut(kWindow, toolkit::Key::AltF4, 23);
  EXPECT_EQ(probe.ShortcutEvent(kWindow, toolkit::Key::AltF4), 23);
  ui.AddShortcut(kWindow, toolkit::Key::AltF4, 24);
  EXPECT_EQ(probe.ShortcutEvent(kWindow, toolkit::Key::AltF4), 24);
  ui.RemoveShortcuts(kWindow);
  EXPECT_EQ(probe.ShortcutEvent(kWindow, toolkit::Key::AltF4), 0);
}

TEST_F(ToolkitTest, StatusBarFieldsTakeTheirTexts) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateStatusBar(16, kWindow));
  ui.AddStatusField(150);
  ui.AddStatusField(250);
  ui.SetStatusText(16, 1, "Файл: чип.bin");
  ui.SetStatusText(16, 2, "no such field");
  EXPECT_EQ(probe.StatusText(16, 0), "");
  EXPECT_EQ(probe.StatusText(16, 1), "Файл: чип.bin");
  EXPECT_EQ(probe.StatusText(16, 2), "");
  ui.CloseWindow(kWindow);
  EXPECT_EQ(probe.StatusText(16, 1), "") << "the bar went with its window";
}

TEST_F(ToolkitTest, ImagesComeFromIcoDataAndGarbageIsRefused) {
  const std::vector<unsigned char> ico = testsupport::TinyIcon();
  EXPECT_TRUE(Ui().CreateImageFromMemory(5, ico.data(), ico.size()));
  EXPECT_TRUE(Probe().ImageExists(5));
  const char garbage[] = "not an icon";
  EXPECT_FALSE(Ui().CreateImageFromMemory(3, garbage, sizeof garbage));
  EXPECT_FALSE(Probe().ImageExists(3));
  EXPECT_TRUE(Ui().CreateImageButton(7, 10, 10, 40, 40, 5));
  Ui().CloseAll();
  EXPECT_FALSE(Probe().ImageExists(5)) << "closing everything takes the images too";
}

}  // namespace
