// The toolkit adapter: object numbers, events and waits, windows, gadgets,
// timers and shortcuts, as the rest of the application relies on them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/editor.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"
#include "tests/support/recording_editor.h"
#include "tests/support/fresh_state.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;

// Zero is a valid window number, and an event's source is also 0 when nothing happened, so an
// event from this window is told from none by its kind, not by its source.
constexpr int kWindow = 0;
constexpr int kDialog = 1;

// Each test starts with one open window, which receives the gadgets made without opening another.
// If it can't be opened, the fatal assertion in SetUp keeps the test body from running.
class ToolkitTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Ui().OpenWindow(kWindow, 300, 200, "main")); }
};

// The writes run before the reads, so a write that quietly made a record for number 99 would show
// in the values read back.
TEST_F(ToolkitTest, NumbersThatNameNothingDoNothingAndGiveZero) {
  constexpr int kNothing = 99;
  auto& ui = Ui();
  auto probe = Probe();
  ui.SetText(kNothing, "x");
  ui.SetState(kNothing, 5);
  ui.SetAttribute(kNothing, toolkit::kAttributeProgressMaximum, 7);
  ui.AddItem(kNothing, 0, "line");
  ui.SetItemText(kNothing, 0, "line");
  ui.DisableGadget(kNothing, true);
  ui.SetWindowTitle(kNothing, "t");
  ui.EnableWindow(kNothing, false);
  ui.CloseWindow(kNothing);
  ui.KillTimer(kNothing, 17);
  EXPECT_EQ(probe.Text(kNothing), "");
  EXPECT_EQ(ui.State(kNothing), 0);
  EXPECT_EQ(probe.Attribute(kNothing, toolkit::kAttributeProgressMaximum), 0);
  EXPECT_EQ(probe.CountItems(kNothing), 0);
  EXPECT_EQ(probe.ItemText(kNothing, 0), "");
  EXPECT_EQ(ui.Send(kNothing, 2181, 0, 0), 0);
  EXPECT_EQ(probe.WindowTitle(kNothing), "");
  // A window that isn't open reads as not enabled, so false here doesn't by itself mean that
  // somebody disabled a window.
  EXPECT_FALSE(probe.IsWindowEnabled(kNothing));
  EXPECT_FALSE(probe.Click(kNothing));
  EXPECT_FALSE(probe.ChooseMenuItem(kNothing));
  // The bar's and menu's own numbers are unused here; it is the missing window 99 that makes both
  // calls fail.
  EXPECT_FALSE(ui.CreateStatusBar(16, kNothing));
  EXPECT_FALSE(ui.CreateMenu(18, kNothing));
  // None of the refused calls above may leave an event behind.
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None);
}

// Closing everything closes owned windows before their owners, whichever
// carries the higher number: here the owner is 5 and what it owns is 2.
TEST_F(ToolkitTest, CloseAllClosesOwnedWindowsFirstWhateverTheirNumbers) {
  // With the main window the chain is 0 owns 5 owns 2, so the closing order has to be 2, 5, 0.
  // Going by falling numbers would start with 5, by rising numbers with 0, and both would take an
  // owner before what it owns.
  constexpr int kOwner = 5;
  constexpr int kOwned = 2;
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(kOwner, 200, 100, "owner", kWindow));
  ASSERT_TRUE(ui.OpenWindow(kOwned, 100, 50, "owned", kOwner));
  ui.CloseAll();
  for (int window : {kWindow, kOwner, kOwned}) EXPECT_FALSE(Probe().IsWindowOpen(window)) << window;
  // The toolkit still works after it.
  EXPECT_TRUE(ui.OpenWindow(kOwner, 200, 100, "again"));
  EXPECT_TRUE(Probe().IsWindowOpen(kOwner));
}

// A close request only reports the wish to close: the window goes when the application answers the
// event with CloseWindow.
TEST_F(ToolkitTest, CloseRequestBecomesAnEventAndTheWindowStays) {
  Probe().RequestClose(kWindow);
  Event event = Ui().WaitEvent();
  EXPECT_EQ(event.kind, EventKind::Close);
  EXPECT_EQ(event.source, kWindow);
  EXPECT_TRUE(Probe().IsWindowOpen(kWindow));
}

TEST_F(ToolkitTest, DisabledWindowTakesNoCloseRequestNorClicksNorMenuChoices) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(7, 10, 10, 80, 25, "go");
  ui.CreateMenu(18, kWindow);
  // MenuTitle and MenuItem take no menu number: they build on the menu just created, so the order
  // of these three calls matters.
  ui.MenuTitle("File");
  ui.MenuItem(19, "Open");
  ui.EnableWindow(kWindow, false);
  probe.RequestClose(kWindow);
  EXPECT_FALSE(probe.Click(7));
  EXPECT_FALSE(probe.ChooseMenuItem(19));
  // This one wait covers all three attempts; for the close request it is the only check, since
  // RequestClose gives no result to test here.
  EXPECT_EQ(ui.WaitEvent(5).kind, EventKind::None);
  // Enabling the window again must not bring the refused close request back. Had it been kept, it
  // would come out ahead of the menu choice and fail the check on the event's kind.
  ui.EnableWindow(kWindow, true);
  EXPECT_TRUE(probe.ChooseMenuItem(19));
  Event event = ui.WaitEvent(5);
  EXPECT_EQ(event.kind, EventKind::Menu);
  EXPECT_EQ(event.source, 19);
}

TEST_F(ToolkitTest, ClicksOnEnabledButtonsAreGadgetEvents) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(7, 10, 10, 80, 25, "go");
  ui.CreateButton(8, 10, 40, 80, 25, "stop");
  ui.DisableGadget(8, true);
  EXPECT_TRUE(probe.IsGadgetDisabled(8));
  // The refused click comes first, so if it were queued, the first event below would name 8
  // instead of 7.
  EXPECT_FALSE(probe.Click(8));
  EXPECT_TRUE(probe.Click(7));
  Event event = ui.WaitEvent(5);
  EXPECT_EQ(event.kind, EventKind::Gadget);
  EXPECT_EQ(event.source, 7);
  EXPECT_EQ(ui.WaitEvent(5).kind, EventKind::None);
}

TEST_F(ToolkitTest, EventsComeInTheOrderTheyHappenedAndATakenEventIsGone) {
  auto& ui = Ui();
  auto probe = Probe();
  probe.PostEvent({EventKind::Gadget, 2});
  probe.PostEvent({EventKind::Menu, 21});
  EXPECT_EQ(ui.WaitEvent().source, 2);
  // A timeout of 0 still hands over an event that is already queued; it gives None only once the
  // queue is empty.
  EXPECT_EQ(ui.WaitEvent(0).source, 21);
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None);
}

TEST_F(ToolkitTest, TimerCallbacksRunOnlyInsideWaits) {
  auto& ui = Ui();
  auto probe = Probe();
  int ticks = 0;
  // The callback holds a reference to the local count, so the timer must not outlive this test;
  // KillTimer below ends it.
  ui.StartTimer(kWindow, 17, 1, [&ticks] { ++ticks; });
  EXPECT_TRUE(probe.IsTimerRunning(kWindow, 17));
  // The loop is bounded: a timer that never fires fails the check after it instead of hanging the
  // test.
  for (int i = 0; i < 20 && ticks == 0; ++i) ui.WaitEvent(5);
  EXPECT_GT(ticks, 0);
  ui.KillTimer(kWindow, 17);
  EXPECT_FALSE(probe.IsTimerRunning(kWindow, 17));
  // How many ticks came before the kill depends on timing, so the count is noted here and
  // compared. The next wait is twenty times the timer's interval, long enough for a surviving
  // timer to show.
  int seen = ticks;
  ui.WaitEvent(20);
  EXPECT_EQ(ticks, seen);
}

TEST_F(ToolkitTest, ClosingAWindowTakesItsGadgetsAndTimers) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  // No window is named: a gadget goes into the window opened last, here the dialog, and so must
  // disappear with it.
  ui.CreateButton(7, 1, 1, 50, 20, "in dialog");
  ui.StartTimer(kDialog, 17, 1000, [] {});
  ui.CloseWindow(kDialog);
  EXPECT_FALSE(probe.IsWindowOpen(kDialog));
  EXPECT_FALSE(probe.GadgetExists(7));
  EXPECT_FALSE(probe.IsTimerRunning(kDialog, 17));
  EXPECT_TRUE(probe.IsWindowOpen(kWindow));
  // Gadgets made next go into the owner again.
  EXPECT_TRUE(ui.CreateButton(7, 1, 1, 50, 20, "in main"));
  // Number 7 was freed with the dialog, so it can be used again and reads as the new button.
  EXPECT_EQ(probe.Text(7), "in main");
}

TEST_F(ToolkitTest, ListItemsInsertAtTheirPositionAndAreReplacedInPlace) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateList(6, 10, 10, 300, 200, 8));
  ui.AddItem(6, 0, "first");
  ui.AddItem(6, 1, "third");
  // Inserting at 1 pushes "third" from position 1 to 2. SetItemText at 0 then replaces "first"
  // without adding a line, which leaves three.
  ui.AddItem(6, 1, "second");
  ui.SetItemText(6, 0, "zeroth");
  ASSERT_EQ(probe.CountItems(6), 3);
  EXPECT_EQ(probe.ItemText(6, 0), "zeroth");
  EXPECT_EQ(probe.ItemText(6, 1), "second");
  EXPECT_EQ(probe.ItemText(6, 2), "third");
  ui.ClearItems(6);
  EXPECT_EQ(probe.CountItems(6), 0);
}

TEST_F(ToolkitTest, ProgressBarKeepsItsMaximumAndValue) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateProgressBar(11, 10, 240, 470, 30, 0, 0));
  EXPECT_EQ(probe.Attribute(11, toolkit::kAttributeProgressMaximum), 0);
  EXPECT_EQ(ui.State(11), 0);
  // The maximum has to be raised before the value is set: the bar starts with the range 0 to 0,
  // and 4096 would lie outside it. The value may equal the maximum.
  ui.SetAttribute(11, toolkit::kAttributeProgressMaximum, 4096);
  ui.SetState(11, 4096);
  EXPECT_EQ(probe.Attribute(11, toolkit::kAttributeProgressMaximum), 4096);
  EXPECT_EQ(ui.State(11), 4096);
}

TEST_F(ToolkitTest, CheckBoxStateAndTexts) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateCheckBox(24, 20, 50, 400, 20, "Отображать"));
  EXPECT_EQ(ui.State(24), 0);
  ui.SetState(24, 1);
  EXPECT_EQ(ui.State(24), 1);
  EXPECT_TRUE(probe.Click(24));  // the box toggles itself and reports the click
  EXPECT_EQ(ui.State(24), 0);
  EXPECT_EQ(ui.WaitEvent(5).source, 24);
  EXPECT_EQ(probe.Text(24), "Отображать");
  ASSERT_TRUE(ui.CreateLabel(25, 10, 220, 250, 20, ""));
  ui.SetText(25, "Ждёмс");
  EXPECT_EQ(probe.Text(25), "Ждёмс");
  int geometry[4] = {};
  ASSERT_TRUE(probe.GadgetGeometry(25, geometry));
  // Geometry comes back as x, y, width and height, in the order and with the values given to
  // CreateLabel.
  EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{10, 220, 250, 20}));
}

TEST_F(ToolkitTest, ShortcutsBindAndAreRemovedTogether) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.AddShortcut(kWindow, toolkit::Key::AltF4, 23);
  EXPECT_EQ(probe.ShortcutEvent(kWindow, toolkit::Key::AltF4), 23);
  ui.RemoveShortcuts(kWindow);
  // Zero means that no shortcut is bound, so an event number of 0 couldn't be told from none.
  EXPECT_EQ(probe.ShortcutEvent(kWindow, toolkit::Key::AltF4), 0);
}

TEST_F(ToolkitTest, ImagesComeFromIcoDataAndGarbageIsRefused) {
  std::ifstream file(std::string(ZARMEK_SOURCE_DIR) + "/app/pictures/start_button.ico",
                     std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::vector<char> ico((std::istreambuf_iterator<char>(file)), {});
  // A file that can't be opened gives an empty vector, which stops the test here and not as a
  // seeming decoding failure.
  ASSERT_FALSE(ico.empty());
  EXPECT_TRUE(Ui().CreateImageFromMemory(5, ico.data(), ico.size()));
  EXPECT_TRUE(Probe().ImageExists(5));
  const char garbage[] = "not an icon";
  // The size counts the terminating null, so 12 bytes are passed. Refused data must leave no image
  // under the number either.
  EXPECT_FALSE(Ui().CreateImageFromMemory(3, garbage, sizeof garbage));
  EXPECT_FALSE(Probe().ImageExists(3));
}

// Without a factory CreateEditor must fail and leave no gadget record under the number.
TEST_F(ToolkitTest, EditorGadgetNeedsAnEditorComponent) {
  Ui().SetEditorFactory(nullptr);
  EXPECT_FALSE(Ui().CreateEditor(14, 10, 20, 590, 520, nullptr));
  EXPECT_FALSE(Probe().GadgetExists(14));
}

// Each gadget operation applies to some kinds of gadget only; every other
// kind takes it as a number that names nothing. One row per kind, one
// column per operation: a lookup that let in a wrong kind shows here.
TEST_F(ToolkitTest, EachOperationAppliesOnlyToItsKindsOfGadget) {
  constexpr int kGadget = 30;
  constexpr unsigned kEditorSetText = 2181;
  // The flags tell which operations must take effect on a kind. The last one, widget, covers
  // tooltip, geometry and disabling together, as these need a widget of the toolkit's own.
  struct Kind {
    const char* name;
    std::function<bool()> create;
    bool text, state, attribute, items, messages, click, widget;
  };
  const Kind kinds[] = {
      {"button", [] { return Ui().CreateButton(kGadget, 1, 2, 30, 20, "old"); },
       true, false, false, false, false, true, true},
      {"picture button", [] { return Ui().CreateImageButton(kGadget, 1, 2, 30, 20, 5); },
       false, false, false, false, false, true, true},
      {"label", [] { return Ui().CreateLabel(kGadget, 1, 2, 30, 20, "old"); },
       true, false, false, false, false, false, true},
      {"check box", [] { return Ui().CreateCheckBox(kGadget, 1, 2, 30, 20, "old"); },
       true, true, false, false, false, true, true},
      {"progress bar", [] { return Ui().CreateProgressBar(kGadget, 1, 2, 30, 20, 0, 10); },
       false, true, true, false, false, false, true},
      {"list", [] { return Ui().CreateList(kGadget, 1, 2, 30, 20, 8); },
       false, false, false, true, false, false, true},
      // The recording editor has no window of its own.
      {"editor", [] { return Ui().CreateEditor(kGadget, 1, 2, 30, 20, nullptr); },
       false, false, false, false, true, false, false},
  };
  auto& ui = Ui();
  auto probe = Probe();
  // The factory has to be in place before the loop reaches the editor row, whose creation would
  // otherwise fail.
  ui.SetEditorFactory(std::make_unique<testsupport::RecordingEditorFactory>());
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Clears what the recording editor gathered, so that the message count below belongs to this
    // row alone.
    testsupport::Editor().Reset();
    // Every row reuses number 30 without closing anything: making a gadget under a taken number
    // replaces the old one. The new gadget must also start enabled, although the previous row
    // ended by disabling its own.
    ASSERT_TRUE(kind.create());
    ASSERT_TRUE(probe.GadgetExists(kGadget));

    ui.SetText(kGadget, "new");
    EXPECT_EQ(probe.Text(kGadget), kind.text ? "new" : "");
    // The value 1 suits both kinds that have a state: it checks a check box and lies within the
    // progress bar's 0 to 10.
    ui.SetState(kGadget, 1);
    EXPECT_EQ(ui.State(kGadget), kind.state ? 1 : 0);
    ui.SetAttribute(kGadget, toolkit::kAttributeProgressMaximum, 7);
    EXPECT_EQ(probe.Attribute(kGadget, toolkit::kAttributeProgressMaximum),
              kind.attribute ? 7 : 0);
    ui.AddItem(kGadget, 0, "line");
    ui.SetItemText(kGadget, 0, "line 1");
    EXPECT_EQ(probe.CountItems(kGadget), kind.items ? 1 : 0);
    EXPECT_EQ(probe.ItemText(kGadget, 0), kind.items ? "line 1" : "");
    ui.Send(kGadget, kEditorSetText, 0, reinterpret_cast<std::intptr_t>("text"));
    EXPECT_EQ(testsupport::Editor().messages.size(), kind.messages ? 1u : 0u);

    ui.SetToolTip(kGadget, "tip");
    EXPECT_EQ(probe.ToolTip(kGadget), kind.widget ? "tip" : "");
    int geometry[4] = {};
    EXPECT_EQ(probe.GadgetGeometry(kGadget, geometry), kind.widget);
    EXPECT_EQ(probe.Click(kGadget), kind.click);
    // Takes the click out of the queue as well, so the next row starts with none waiting. With no
    // event the source is 0, which can't be confused with gadget 30.
    EXPECT_EQ(ui.WaitEvent(0).source, kind.click ? kGadget : 0);
    // Disabling comes last because it would make the click above fail for the kinds that accept
    // one.
    ui.DisableGadget(kGadget, true);
    EXPECT_EQ(probe.IsGadgetDisabled(kGadget), kind.widget);
    EXPECT_FALSE(probe.Click(kGadget));
  }
  ui.SetEditorFactory(nullptr);
}

// A gadget's widget may go without the toolkit (the editor component
// deletes its own window): the record stays and reads as holding nothing.
TEST_F(ToolkitTest, AGadgetWhoseWidgetIsGoneReadsAsNothing) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateButton(7, 10, 10, 80, 25, "go"));
  QPushButton* button = nullptr;
  // The button is found among all of the application's widgets by its text, so no other push
  // button may read "go".
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* candidate = qobject_cast<QPushButton*>(widget);
    if (candidate && candidate->text() == "go") button = candidate;
  }
  ASSERT_NE(button, nullptr);
  // Deleting a QWidget also takes it out of its parent, so Qt won't delete it a second time with
  // the window. The toolkit's record of gadget 7 is not told by this test.
  delete button;
  // These writes must neither touch the deleted widget nor be remembered in the record: the reads
  // below give empty texts and not disabled, despite what was just set.
  ui.SetText(7, "stop");
  ui.DisableGadget(7, true);
  ui.SetToolTip(7, "tip");
  EXPECT_TRUE(probe.GadgetExists(7));
  EXPECT_EQ(probe.Text(7), "");
  EXPECT_EQ(probe.ToolTip(7), "");
  EXPECT_FALSE(probe.IsGadgetDisabled(7));
  int geometry[4] = {};
  EXPECT_FALSE(probe.GadgetGeometry(7, geometry));
  EXPECT_FALSE(probe.Click(7));
  ui.CloseWindow(kWindow);  // frees the record of a widget already gone
  EXPECT_FALSE(probe.GadgetExists(7));
}

}  // namespace
