// The keyboard as an operator without a mouse finds it, on whichever
// backend the build has: Tab moves on and Shift+Tab back, Space presses, a button that an
// operation disabled has the keyboard back when it is enabled again, an
// owner's control has it back after its owned window closed, and Escape is
// an owned window's close box.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/toolkit/contract/fresh_toolkit.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;
using Key = toolkit::ToolkitProbe::OperatorKey;

constexpr int kWindow = 0;
constexpr int kDialog = 1;
constexpr int kButtons[] = {7, 8, 9, 10};

// Runs waits until the condition holds (or a great many have passed); the
// events they take are kept, in their order.
bool WaitFor(const std::function<bool()>& condition, std::vector<Event>* taken = nullptr) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    Event event = Ui().WaitEvent(5);
    if (event.kind != EventKind::None && taken) taken->push_back(event);
  }
  return condition();
}

// The next event that comes, or none after a great many waits.
Event NextEvent() {
  std::vector<Event> taken;
  WaitFor([&taken] { return !taken.empty(); }, &taken);
  return taken.empty() ? Event{} : taken.front();
}

// Waits until what the window system has queued now has been dispatched.
void Settle() {
  for (int i = 0; i < 20; ++i) Ui().WaitEvent(1);
}

class KeyboardTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ui().OpenWindow(kWindow, 490, 300, "main"));
    // A log and four buttons, as the programmer dialog has them.
    ASSERT_TRUE(Ui().CreateList(6, 10, 10, 300, 200, toolkit::kListStyleClickToggles));
    for (int button : kButtons)
      ASSERT_TRUE(Ui().CreateButton(button, 320, 10 + 50 * (button - 7), 160, 40, "b"));
    Ui().WaitEvent(0);  // shown
    ASSERT_TRUE(WaitFor([] { return Probe().IsWindowOpen(kWindow); }));
  }
  // Gives the control the keyboard and waits until the window shows it there.
  static bool FocusOn(int window, int gadget) {
    auto probe = Probe();
    return probe.Focus(gadget) &&
           WaitFor([&probe, window, gadget] { return probe.FocusedGadget(window) == gadget; });
  }
};

TEST_F(KeyboardTest, TabMovesToTheNextControlAndSpacePressesTheButtonThere) {
  auto probe = Probe();
  ASSERT_TRUE(FocusOn(kWindow, 7));
  probe.PressKey(kWindow, Key::Tab);
  EXPECT_TRUE(WaitFor([&probe] { return probe.FocusedGadget(kWindow) == 8; }))
      << probe.FocusedGadget(kWindow);
  probe.PressKey(kWindow, Key::Space);
  Event event = NextEvent();
  EXPECT_EQ(event.kind, EventKind::Gadget);
  EXPECT_EQ(event.source, 8);
}

// Shift+Tab goes backwards through the same controls that Tab goes through,
// and both go round: from the first control Shift+Tab reaches the last.
TEST_F(KeyboardTest, ShiftTabGoesBackThroughTheControlsTabGoesThrough) {
  auto probe = Probe();
  ASSERT_TRUE(FocusOn(kWindow, 7));
  // Once round with Tab, each control as Tab finds it.
  std::vector<int> forwards{7};
  for (int i = 0; i < 5; ++i) {
    const int from = forwards.back();
    probe.PressKey(kWindow, Key::Tab);
    ASSERT_TRUE(WaitFor([&] { return probe.FocusedGadget(kWindow) != from; })) << "Tab stayed on " << from;
    forwards.push_back(probe.FocusedGadget(kWindow));
  }
  ASSERT_EQ(forwards.back(), 7) << "Tab did not come round through the list and the four buttons";
  EXPECT_EQ(std::vector<int>(forwards.begin(), forwards.end() - 1), (std::vector<int>{7, 8, 9, 10, 6}));
  // Back round with Shift+Tab: the same controls, the other way.
  std::vector<int> backwards{7};
  for (int i = 0; i < 5; ++i) {
    const int from = backwards.back();
    probe.PressKey(kWindow, Key::ShiftTab);
    ASSERT_TRUE(WaitFor([&] { return probe.FocusedGadget(kWindow) != from; }))
        << "Shift+Tab stayed on " << from;
    backwards.push_back(probe.FocusedGadget(kWindow));
  }
  EXPECT_EQ(backwards, std::vector<int>(forwards.rbegin(), forwards.rend()));
  // Tab goes forwards again after it.
  probe.PressKey(kWindow, Key::Tab);
  EXPECT_TRUE(WaitFor([&probe] { return probe.FocusedGadget(kWindow) == 8; }))
      << probe.FocusedGadget(kWindow);
}

// Whichever button ran the operation, and in whatever order the buttons
// are disabled and enabled again, that button has the keyboard afterwards,
// and a Space runs it again.
TEST_F(KeyboardTest, TheButtonThatRanAnOperationHasTheKeyboardAfterIt) {
  auto& ui = Ui();
  auto probe = Probe();
  for (int pressed : kButtons) {
    SCOPED_TRACE(pressed);
    ASSERT_TRUE(FocusOn(kWindow, pressed));
    for (int button : kButtons) ui.DisableGadget(button, true);
    Settle();
    EXPECT_NE(probe.FocusedGadget(kWindow), pressed) << "a disabled button has no keyboard";
    for (int i = 3; i >= 0; --i) ui.DisableGadget(kButtons[i], false);
    EXPECT_TRUE(WaitFor([&] { return probe.FocusedGadget(kWindow) == pressed; }))
        << probe.FocusedGadget(kWindow);
    probe.PressKey(kWindow, Key::Space);
    Event event = NextEvent();
    EXPECT_EQ(event.kind, EventKind::Gadget);
    EXPECT_EQ(event.source, pressed);
  }
}

// The keyboard the operator moved while the button was disabled stays
// where the operator put it.
TEST_F(KeyboardTest, AKeyboardMovedMeanwhileStaysWhereItWasPut) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(FocusOn(kWindow, 8));
  ui.DisableGadget(8, true);
  Settle();
  ASSERT_TRUE(FocusOn(kWindow, 6));
  ui.DisableGadget(8, false);
  Settle();
  EXPECT_EQ(probe.FocusedGadget(kWindow), 6);
}

// A window disabled while its owned window is open gives the keyboard back
// to the control that opened that window once it is gone.
TEST_F(KeyboardTest, TheControlThatOpenedAWindowHasTheKeyboardAfterItCloses) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(FocusOn(kWindow, 9));
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.EnableWindow(kWindow, false);
  ASSERT_TRUE(ui.CreateButton(20, 10, 10, 80, 25, "in dialog"));
  ASSERT_TRUE(FocusOn(kDialog, 20));
  ui.EnableWindow(kWindow, true);
  ui.CloseWindow(kDialog);
  EXPECT_TRUE(WaitFor([&probe] { return probe.FocusedGadget(kWindow) == 9; }))
      << probe.FocusedGadget(kWindow);
  probe.PressKey(kWindow, Key::Space);
  Event event = NextEvent();
  EXPECT_EQ(event.kind, EventKind::Gadget);
  EXPECT_EQ(event.source, 9);
}

// Escape is the close box of an owned window, whichever of its controls
// has the keyboard or none; a window of its own (the main window) takes
// it as nothing.
TEST_F(KeyboardTest, EscapeIsTheCloseBoxOfAnOwnedWindowOnly) {
  auto& ui = Ui();
  auto probe = Probe();
  struct Case {
    int focus;  // 0: no control has the keyboard
  };
  for (const Case& c : {Case{20}, Case{21}, Case{0}}) {
    SCOPED_TRACE(c.focus);
    ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
    ASSERT_TRUE(ui.CreateButton(20, 10, 10, 80, 25, "Сохранить"));
    ASSERT_TRUE(ui.CreateCheckBox(21, 10, 40, 80, 25, "box"));
    if (c.focus) {
      ASSERT_TRUE(FocusOn(kDialog, c.focus));
    } else {
      Settle();
    }
    probe.PressKey(kDialog, Key::Escape);
    Event event = NextEvent();
    EXPECT_EQ(event.kind, EventKind::Close);
    EXPECT_EQ(event.source, kDialog);
    EXPECT_TRUE(probe.IsWindowOpen(kDialog)) << "the close box asks; the application closes";
    ui.CloseWindow(kDialog);
  }
  ASSERT_TRUE(FocusOn(kWindow, 7));
  probe.PressKey(kWindow, Key::Escape);
  Settle();
  EXPECT_EQ(ui.WaitEvent(5).kind, EventKind::None);
  EXPECT_TRUE(probe.IsWindowOpen(kWindow));
}

}  // namespace
