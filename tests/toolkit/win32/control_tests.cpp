// What the Win32 controls themselves show beyond the toolkit's contract:
// the message font and Cyrillic texts in UTF-16, the menu bar as the
// system holds it, Alt+F4, owned frames, the list's click-toggles style
// and kept selection, progress reaching the control at the next wait, the
// keyboard's focus and the status bar's place.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/contract/fresh_toolkit.h"
#include "tests/toolkit/win32/win32_windows.h"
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

TEST_F(GadgetTest, AnOwnedWindowIsOwnedAndClosingItDestroysItsFrameAndControls) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(kDialog, 200, 100, "dialog", kWindow));
  ui.CreateButton(7, 1, 1, 50, 20, "in dialog");
  ui.WaitEvent(0);
  HWND dialog = testsupport::ToolkitWindow(L"dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), frame_);
  HWND button = FindWindowExW(dialog, nullptr, L"Button", L"in dialog");
  ASSERT_NE(button, nullptr);
  ui.CloseWindow(kDialog);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsWindow(button));
  // Gadgets made next go into the owner again.
  EXPECT_TRUE(ui.CreateButton(7, 1, 1, 50, 20, "in main"));
  EXPECT_NE(Child(L"Button", L"in main"), nullptr);
  ui.CloseAll();
  EXPECT_FALSE(IsWindow(frame_));
}

TEST_F(GadgetTest, AReplacedListLineKeepsItsSelection) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateList(6, 10, 10, 300, 200, toolkit::kListStyleClickToggles));
  ui.AddItem(6, 0, "first");
  ui.AddItem(6, 1, "second");
  HWND list = Child(L"ListBox");
  SendMessageW(list, LB_SETSEL, TRUE, 0);
  ui.SetItemText(6, 0, "zeroth");
  wchar_t line[16] = {};
  SendMessageW(list, LB_GETTEXT, 0, LPARAM(line));
  EXPECT_STREQ(line, L"zeroth");
  EXPECT_GT(SendMessageW(list, LB_GETSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETSEL, 1, 0), 0);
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

TEST_F(GadgetTest, ACheckBoxsStateIsTheControlsCheck) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.CreateCheckBox(24, 20, 50, 400, 20, "Отображать"));
  HWND box = Child(L"Button", L"Отображать");
  ui.SetState(24, 1);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(ui.State(24), 0);
}

// Hands the window system its messages until the condition holds, for at
// most five seconds: under Wine without a window manager an activation
// reaches the program through the X server, a message or two later.
bool ServiceUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Ui().WaitEvent(10);
  }
  return true;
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
  EXPECT_TRUE(ServiceUntil([&] { return GetActiveWindow() == frame && GetFocus() == second; }))
      << "active " << GetActiveWindow() << ", focus " << GetFocus() << "; the frame " << frame << ", second "
      << second;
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
