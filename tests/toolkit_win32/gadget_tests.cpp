// The Win32 toolkit's gadgets and events through its probe, and what the
// controls themselves show: one row per kind of gadget and one column per
// operation, the list's click-toggles style, progress painted at the wait,
// the status bar's fields, menu items, shortcuts and the close box.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/recording_editor.h"
#include "tests/toolkit_win32/fresh_toolkit.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;

constexpr int kWindow = 0;
constexpr int kDialog = 1;

class GadgetTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ui().OpenWindow(kWindow, 400, 300, "main"));
    Ui().WaitEvent(0);  // shown
    frame_ = testsupport::ToolkitWindow(L"main");
    ASSERT_NE(frame_, nullptr);
  }
  // The control of a gadget, found as a child of the window by its text
  // or, for one without, by its class.
  HWND Child(const wchar_t* className, const wchar_t* text = nullptr) const {
    return FindWindowExW(frame_, nullptr, className, text);
  }
  HWND frame_ = nullptr;
};

TEST_F(GadgetTest, NumbersThatNameNothingDoNothingAndGiveZero) {
  constexpr int kNothing = 99;
  auto& ui = Ui();
  auto probe = Probe();
  ui.SetText(kNothing, "x");
  ui.SetState(kNothing, 5);
  ui.SetAttribute(kNothing, toolkit::kAttributeProgressMaximum, 7);
  ui.AddItem(kNothing, 0, "line");
  ui.SetItemText(kNothing, 0, "line");
  ui.DisableGadget(kNothing, true);
  ui.SetToolTip(kNothing, "tip");
  ui.SetWindowTitle(kNothing, "t");
  ui.EnableWindow(kNothing, false);
  ui.CloseWindow(kNothing);
  ui.KillTimer(kNothing, 17);
  ui.StartTimer(kNothing, 17, 10, [] { ADD_FAILURE() << "a timer of no window ran"; });
  ui.SetStatusText(kNothing, 0, "x");
  EXPECT_EQ(probe.Text(kNothing), "");
  EXPECT_EQ(ui.State(kNothing), 0);
  EXPECT_EQ(probe.Attribute(kNothing, toolkit::kAttributeProgressMaximum), 0);
  EXPECT_EQ(probe.CountItems(kNothing), 0);
  EXPECT_EQ(probe.ItemText(kNothing, 0), "");
  EXPECT_EQ(ui.Send(kNothing, 2181, 0, 0), 0);
  EXPECT_EQ(probe.WindowTitle(kNothing), "");
  EXPECT_FALSE(probe.IsWindowEnabled(kNothing));
  EXPECT_FALSE(probe.IsTimerRunning(kNothing, 17));
  EXPECT_FALSE(probe.Click(kNothing));
  EXPECT_FALSE(probe.ChooseMenuItem(kNothing));
  EXPECT_EQ(probe.StatusText(kNothing, 0), "");
  EXPECT_FALSE(ui.CreateStatusBar(16, kNothing));
  EXPECT_FALSE(ui.CreateMenu(18, kNothing));
  EXPECT_EQ(ui.WaitEvent(20).kind, EventKind::None);
}

// Each gadget operation applies to some kinds of gadget only; every other
// kind takes it as a number that names nothing.
TEST_F(GadgetTest, EachOperationAppliesOnlyToItsKindsOfGadget) {
  constexpr int kGadget = 30;
  constexpr unsigned kEditorSetText = 2181;
  struct Kind {
    const char* name;
    std::function<bool()> create;
    bool text, state, attribute, items, messages, click, control;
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
    EXPECT_EQ(probe.Attribute(kGadget, toolkit::kAttributeProgressMaximum),
              kind.attribute ? 7 : 0);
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

// Every control is made with the system's message font, not the bold
// System font a bare CreateWindowExW gives, and Cyrillic texts cross as
// UTF-16 both ways.
TEST_F(GadgetTest, ControlsCarryTheMessageFontAndCyrillicTexts) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateButton(7, 10, 10, 150, 25, "Программировать"));
  ASSERT_TRUE(ui.CreateLabel(25, 10, 40, 250, 20, "Ждёмс"));
  ASSERT_TRUE(ui.CreateCheckBox(24, 10, 70, 250, 20, "Отображать"));
  ASSERT_TRUE(ui.CreateList(6, 10, 100, 250, 100, 8));
  ui.AddItem(6, 0, "Поиск программатора");
  ASSERT_TRUE(ui.CreateStatusBar(16, kWindow));
  ui.AddStatusField(400);
  ui.SetStatusText(16, 0, "Файл: C:\\Прошивки\\чип.bin");

  HWND button = Child(L"Button", L"Программировать");
  HWND label = Child(L"Static", L"Ждёмс");
  HWND box = Child(L"Button", L"Отображать");
  HWND list = Child(L"ListBox");
  HWND status = Child(STATUSCLASSNAMEW);
  for (HWND control : {button, label, box, list, status}) {
    ASSERT_NE(control, nullptr);
    EXPECT_NE(SendMessageW(control, WM_GETFONT, 0, 0), 0);
  }
  wchar_t line[64] = {};
  SendMessageW(list, LB_GETTEXT, 0, LPARAM(line));
  EXPECT_STREQ(line, L"Поиск программатора");
  EXPECT_EQ(Probe().ItemText(6, 0), "Поиск программатора");
  EXPECT_EQ(Probe().StatusText(16, 0), "Файл: C:\\Прошивки\\чип.bin");
  ui.SetText(25, "Программатор пойман");
  EXPECT_NE(Child(L"Static", L"Программатор пойман"), nullptr);
}

TEST_F(GadgetTest, ClicksOnEnabledButtonsAreGadgetEventsInTheOrderTheyCame) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(7, 10, 10, 80, 25, "go");
  ui.CreateButton(8, 10, 40, 80, 25, "stop");
  ui.DisableGadget(8, true);
  EXPECT_FALSE(IsWindowEnabled(Child(L"Button", L"stop")));
  EXPECT_FALSE(probe.Click(8));
  EXPECT_TRUE(probe.Click(7));
  probe.PostEvent({EventKind::Menu, 21});
  Event event = ui.WaitEvent(5);
  EXPECT_EQ(event.kind, EventKind::Gadget);
  EXPECT_EQ(event.source, 7);
  EXPECT_EQ(ui.WaitEvent(0).source, 21);
  EXPECT_EQ(ui.WaitEvent(5).kind, EventKind::None);
}

// The close box asks and the window stays; a disabled window (its owned
// window is open) takes no close request, no click and no menu choice.
TEST_F(GadgetTest, CloseRequestsAndTheDisabledWindow) {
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
  EXPECT_TRUE(IsWindow(frame_));
  EXPECT_TRUE(probe.IsWindowOpen(kWindow));

  ui.EnableWindow(kWindow, false);
  EXPECT_FALSE(IsWindowEnabled(frame_));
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

// The menu bar as the system holds it, and its items' commands as events.
// The dialog keys' commands (IDOK, IDCANCEL) and unknown commands are none.
TEST_F(GadgetTest, MenuItemsGiveMenuEventsAndOtherCommandsNone) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateMenu(18, kWindow));
  ui.MenuTitle("Файл");
  ui.MenuItem(19, "Открыть");
  ui.MenuItem(20, "Сохранить как");
  ui.MenuSeparator();
  ui.MenuItem(21, "Выход");
  ui.MenuTitle("Программатор");
  ui.MenuItem(22, "Настройки");
  HMENU bar = GetMenu(frame_);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 4);
  wchar_t text[64] = {};
  GetMenuStringW(bar, 1, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"Программатор");
  GetMenuStringW(file, 21, text, 64, MF_BYCOMMAND);
  EXPECT_STREQ(text, L"Выход");
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));

  for (WPARAM command : {WPARAM(IDOK), WPARAM(IDCANCEL), WPARAM(77)})
    SendMessageW(frame_, WM_COMMAND, command, 0);
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None);
  PostMessageW(frame_, WM_COMMAND, MAKEWPARAM(22, 0), 0);
  Event event = ui.WaitEvent(100);
  EXPECT_EQ(event.kind, EventKind::Menu);
  EXPECT_EQ(event.source, 22);
}

// Alt+F4 as the keyboard sends it: without a shortcut the system's close
// request; with one bound, that menu event instead; removed, the close
// request again.
TEST_F(GadgetTest, AltF4GivesTheBoundMenuEventElseACloseRequest) {
  auto& ui = Ui();
  auto probe = Probe();
  auto pressAltF4 = [this] {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    // Alt held: the context bit (29) of a WM_SYSKEYDOWN.
    PostMessageW(frame_, WM_SYSKEYDOWN, VK_F4, LPARAM(1 | 0x3E << 16 | 1 << 29));
    Event event = Ui().WaitEvent(200);
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    return event;
  };
  Event event = pressAltF4();
  EXPECT_EQ(event.kind, EventKind::Close);
  EXPECT_EQ(event.source, kWindow);

  ui.AddShortcut(kWindow, toolkit::Key::AltF4, 23);
  EXPECT_EQ(probe.ShortcutEvent(kWindow, toolkit::Key::AltF4), 23);
  event = pressAltF4();
  EXPECT_EQ(event.kind, EventKind::Menu);
  EXPECT_EQ(event.source, 23);
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None);

  ui.RemoveShortcuts(kWindow);
  EXPECT_EQ(probe.ShortcutEvent(kWindow, toolkit::Key::AltF4), 0);
  EXPECT_EQ(pressAltF4().kind, EventKind::Close);
}

TEST_F(GadgetTest, TimerCallbacksRunOnlyInsideWaits) {
  auto& ui = Ui();
  auto probe = Probe();
  int ticks = 0;
  ui.StartTimer(kWindow, 17, 1, [&ticks] { ++ticks; });
  EXPECT_TRUE(probe.IsTimerRunning(kWindow, 17));
  Sleep(30);  // due, but no wait has run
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
TEST_F(GadgetTest, ATimerKilledByItsOwnCallbackRunsOnce) {
  auto& ui = Ui();
  int ticks = 0;
  ui.StartTimer(kWindow, 17, 1, [&ticks] {
    ++ticks;
    Ui().KillTimer(kWindow, 17);
  });
  for (int i = 0; i < 20; ++i) ui.WaitEvent(5);
  EXPECT_EQ(ticks, 1);
}

TEST_F(GadgetTest, ClosingAWindowTakesItsGadgetsTimersAndEvents) {
  auto& ui = Ui();
  auto probe = Probe();
  ui.CreateButton(4, 10, 10, 80, 25, "main");
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.CreateButton(7, 1, 1, 50, 20, "in dialog");
  ui.StartTimer(kDialog, 17, 1000, [] {});
  ui.WaitEvent(0);
  HWND dialog = testsupport::ToolkitWindow(L"dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), frame_);
  HWND button = FindWindowExW(dialog, nullptr, L"Button", L"in dialog");
  ASSERT_NE(button, nullptr);

  probe.Click(4);
  probe.Click(7);
  probe.RequestClose(kDialog);
  probe.RequestClose(kDialog);
  probe.RequestClose(kWindow);
  ui.CloseWindow(kDialog);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsWindow(button));
  EXPECT_FALSE(probe.IsWindowOpen(kDialog));
  EXPECT_FALSE(probe.GadgetExists(7));
  EXPECT_FALSE(probe.IsTimerRunning(kDialog, 17));
  std::vector<std::pair<EventKind, int>> left;
  for (Event e = ui.WaitEvent(0); e.kind != EventKind::None; e = ui.WaitEvent(0))
    left.emplace_back(e.kind, e.source);
  EXPECT_EQ(left, (std::vector<std::pair<EventKind, int>>{{EventKind::Gadget, 4},
                                                          {EventKind::Close, kWindow}}));
  // Gadgets made next go into the owner again.
  EXPECT_TRUE(ui.CreateButton(7, 1, 1, 50, 20, "in main"));
  EXPECT_NE(Child(L"Button", L"in main"), nullptr);
}

// Owned windows close before their owners, whichever carries the higher
// number; the toolkit works on afterwards.
TEST_F(GadgetTest, CloseAllClosesOwnedWindowsFirstWhateverTheirNumbers) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(5, 200, 100, "owner", kWindow));
  ASSERT_TRUE(ui.OpenWindow(2, 100, 50, "owned", 5));
  ui.CloseAll();
  for (int window : {kWindow, 5, 2}) EXPECT_FALSE(Probe().IsWindowOpen(window)) << window;
  EXPECT_FALSE(IsWindow(frame_));
  EXPECT_TRUE(ui.OpenWindow(5, 200, 100, "again"));
  EXPECT_TRUE(Probe().IsWindowOpen(5));
}

TEST_F(GadgetTest, ListLinesInsertAtTheirPositionAndAreReplacedInPlace) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateList(6, 10, 10, 300, 200, toolkit::kListStyleClickToggles));
  ui.AddItem(6, 0, "first");
  ui.AddItem(6, 1, "third");
  ui.AddItem(6, 1, "second");
  ui.AddItem(6, 99, "last");
  HWND list = Child(L"ListBox");
  SendMessageW(list, LB_SETSEL, TRUE, 0);
  ui.SetItemText(6, 0, "zeroth");
  ui.SetItemText(6, 4, "past the end");
  ASSERT_EQ(probe.CountItems(6), 4);
  EXPECT_EQ(probe.ItemText(6, 0), "zeroth");
  EXPECT_EQ(probe.ItemText(6, 1), "second");
  EXPECT_EQ(probe.ItemText(6, 2), "third");
  EXPECT_EQ(probe.ItemText(6, 3), "last");
  EXPECT_EQ(probe.ItemText(6, 4), "");
  EXPECT_GT(SendMessageW(list, LB_GETSEL, 0, 0), 0) << "the replaced line keeps its selection";
  ui.ClearItems(6);
  EXPECT_EQ(probe.CountItems(6), 0);
}

// Style 8: each click toggles its line's selection, the others stay as
// they are, and every click is a gadget event. Another style selects one.
TEST_F(GadgetTest, AListOfStyle8TogglesTheClickedLine) {
  auto& ui = Ui();
  auto clickLine = [](HWND list, int line) {
    RECT rect{};
    SendMessageW(list, LB_GETITEMRECT, WPARAM(line), LPARAM(&rect));
    const LPARAM at = MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
  };
  auto selected = [](HWND list) {
    std::vector<int> lines;
    const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      if (SendMessageW(list, LB_GETSEL, WPARAM(i), 0) > 0) lines.push_back(i);
    return lines;
  };
  ASSERT_TRUE(ui.CreateList(6, 10, 10, 300, 200, toolkit::kListStyleClickToggles));
  for (const char* line : {"a", "b", "c"}) ui.AddItem(6, -1, line);
  HWND list = Child(L"ListBox");
  EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & LBS_MULTIPLESEL);
  clickLine(list, 0);
  clickLine(list, 2);
  EXPECT_EQ(selected(list), (std::vector<int>{0, 2}));
  clickLine(list, 0);
  EXPECT_EQ(selected(list), (std::vector<int>{2}));
  int clicks = 0;
  for (Event e = ui.WaitEvent(0); e.kind != EventKind::None; e = ui.WaitEvent(0)) {
    EXPECT_EQ(e.kind, EventKind::Gadget);
    EXPECT_EQ(e.source, 6);
    ++clicks;
  }
  EXPECT_EQ(clicks, 3);

  ASSERT_TRUE(ui.CreateList(6, 10, 10, 300, 200, 0));
  for (const char* line : {"a", "b"}) ui.AddItem(6, -1, line);
  list = Child(L"ListBox");
  EXPECT_FALSE(GetWindowLongPtrW(list, GWL_STYLE) & LBS_MULTIPLESEL);
  clickLine(list, 0);
  clickLine(list, 1);
  EXPECT_EQ(selected(list), (std::vector<int>{1}));
}

// The value reads back at once; the control gets it at the next wait, so
// that setting it inside an exchange paints nothing.
TEST_F(GadgetTest, ProgressReadsBackAtOnceAndReachesTheControlAtTheNextWait) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateProgressBar(11, 10, 140, 280, 30, 0, 0));
  HWND bar = Child(PROGRESS_CLASSW);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Probe().Attribute(11, toolkit::kAttributeProgressMaximum), 0);
  EXPECT_EQ(ui.State(11), 0);
  ui.SetAttribute(11, toolkit::kAttributeProgressMaximum, 4096);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 4096);
  ui.SetState(11, 2048);
  EXPECT_EQ(ui.State(11), 2048);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  ui.WaitEvent(0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 2048);

  // A value outside the range is ignored, and a new range takes what was
  // set before it first.
  ui.SetState(11, 5000);
  EXPECT_EQ(ui.State(11), 2048);
  ui.SetState(11, 4000);
  ui.SetAttribute(11, toolkit::kAttributeProgressMaximum, 4000);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 4000);
  EXPECT_EQ(ui.State(11), 4000);
}

TEST_F(GadgetTest, CheckBoxTogglesOnAClickAndReportsIt) {
  auto& ui = Ui();
  auto probe = Probe();
  ASSERT_TRUE(ui.CreateCheckBox(24, 20, 50, 400, 20, "Отображать"));
  HWND box = Child(L"Button", L"Отображать");
  EXPECT_EQ(ui.State(24), 0);
  ui.SetState(24, 1);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(ui.WaitEvent(0).kind, EventKind::None) << "setting the state is no click";
  EXPECT_TRUE(probe.Click(24));
  EXPECT_EQ(ui.State(24), 0);
  EXPECT_EQ(ui.WaitEvent(5).source, 24);
}

// As in a dialog, the keyboard goes to a window's first control when it
// opens, and back to the control that had it when the window is active
// again; the dialog keys' Tab moves it on.
TEST_F(GadgetTest, TheKeyboardGoesToTheFirstControlAndBackToTheLastOne) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(kWindow, 400, 300, "keys"));
  ui.CreateLabel(25, 10, 10, 100, 20, "label");
  ui.CreateButton(7, 10, 40, 80, 25, "first");
  ui.CreateButton(8, 10, 70, 80, 25, "second");
  ui.WaitEvent(0);
  HWND frame = testsupport::ToolkitWindow(L"keys");
  HWND first = FindWindowExW(frame, nullptr, L"Button", L"first");
  HWND second = FindWindowExW(frame, nullptr, L"Button", L"second");
  EXPECT_EQ(GetFocus(), first);
  PostMessageW(first, WM_KEYDOWN, VK_TAB, 1);
  ui.WaitEvent(0);
  EXPECT_EQ(GetFocus(), second);

  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.CreateButton(9, 10, 10, 80, 25, "in dialog");
  ui.WaitEvent(0);
  HWND dialog = testsupport::ToolkitWindow(L"dialog");
  EXPECT_EQ(GetFocus(), FindWindowExW(dialog, nullptr, L"Button", L"in dialog"));
  ui.CloseWindow(kDialog);
  ui.WaitEvent(0);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(GetFocus(), second);
}

// The status bar lies along the bottom of the inner area, its fields as
// wide as asked.
TEST_F(GadgetTest, StatusBarFieldsAndTexts) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateStatusBar(16, kWindow));
  ui.AddStatusField(150);
  ui.AddStatusField(250);
  ui.SetStatusText(16, 1, "second");
  ui.SetStatusText(16, 2, "no such field");
  EXPECT_EQ(Probe().StatusText(16, 0), "");
  EXPECT_EQ(Probe().StatusText(16, 1), "second");
  EXPECT_EQ(Probe().StatusText(16, 2), "");
  HWND bar = Child(STATUSCLASSNAMEW);
  int edges[4] = {};
  ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 4, LPARAM(edges)), 2);
  EXPECT_EQ(edges[0], 150);
  EXPECT_EQ(edges[1], 400);
  RECT client{}, rect{};
  GetClientRect(frame_, &client);
  GetWindowRect(bar, &rect);
  MapWindowPoints(HWND_DESKTOP, frame_, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.bottom, client.bottom);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, client.right);
}

}  // namespace
