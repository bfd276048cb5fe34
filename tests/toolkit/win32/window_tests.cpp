// Toolkit windows as the system shows them: the inner size asked for as
// the client area (with a menu bar outside it), centred on the work area,
// a title bar with system menu and minimise box and no way to resize or
// maximise; owned windows owned; titles in Cyrillic; the application icon.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/termination.h"
#include "tests/toolkit/contract/fresh_toolkit.h"
#include "tests/toolkit/win32/win32_windows.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace app {
extern const unsigned char kZarmekIco[];
extern const std::size_t kZarmekIcoSize;
extern const unsigned char kOpenButtonIco[];
extern const std::size_t kOpenButtonIcoSize;
}  // namespace app

namespace {

using toolkit::Probe;
using toolkit::Ui;

class WindowTest : public testsupport::FreshToolkitTest {};

SIZE ClientSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return {client.right, client.bottom};
}

// The main window's and the dialogs' sizes, with and without a menu bar.
TEST_F(WindowTest, WindowsHaveTheirInnerSizeAsClientAreaAndAreCentred) {
  struct Case {
    const wchar_t* title;
    int width, height;
    bool menu;
  } cases[] = {
      {L"Главное окно", 725, 600, true},
      {L"Программатор", 490, 330, false},
      {L"Настройки", 300, 120, false},
  };
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return value;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    auto& ui = Ui();
    const std::wstring& title = c.title;
    char utf8[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, title.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    ASSERT_TRUE(ui.OpenWindow(0, c.width, c.height, utf8));
    if (c.menu) {
      ASSERT_TRUE(ui.CreateMenu(18, 0));
      ui.MenuTitle("Файл");
      ui.MenuItem(19, "Открыть");
      ui.MenuTitle("Программатор");
      ui.MenuItem(22, "Настройки");
    }
    ui.WaitEvent(0);
    HWND window = testsupport::ToolkitWindow(title);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Probe().WindowTitle(0), utf8);
    // A window larger than the screen (725 x 600 at 150 % on a 1024 x 768
    // screen) is cut to it by the system, and cannot be centred.
    RECT needed{0, 0, MulDiv(c.width, dpi, 96), MulDiv(c.height, dpi, 96)};
    AdjustWindowRectEx(&needed, DWORD(GetWindowLongPtrW(window, GWL_STYLE)), c.menu, 0);
    if (needed.right - needed.left > area.right - area.left ||
        needed.bottom - needed.top > area.bottom - area.top) {
      std::printf("  %dx%d at %d DPI is larger than the screen: not checked\n", c.width, c.height, dpi);
      ui.CloseWindow(0);
      continue;
    }
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetMenu(window) != nullptr, c.menu);
    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, MulDiv(c.width, dpi, 96));
    EXPECT_EQ(client.cy, MulDiv(c.height, dpi, 96));

    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_NEAR((frame.left + frame.right) / 2.0, (area.left + area.right) / 2.0, 1.0);
    EXPECT_NEAR((frame.top + frame.bottom) / 2.0, (area.top + area.bottom) / 2.0, 1.0);
    ui.CloseWindow(0);
  }
}

TEST_F(WindowTest, AnOwnedWindowIsOwnedAndItsOwnerCanBeDisabled) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(0, 725, 600, "main"));
  ASSERT_TRUE(ui.OpenWindow(1, 490, 330, "dialog", 0));
  ui.EnableWindow(0, false);
  ui.WaitEvent(0);
  HWND main = testsupport::ToolkitWindow(L"main");
  HWND dialog = testsupport::ToolkitWindow(L"dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), main);
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_FALSE(Probe().IsWindowEnabled(0));
  EXPECT_TRUE(Probe().IsWindowEnabled(1));
  ui.EnableWindow(0, true);
  EXPECT_TRUE(IsWindowEnabled(main));
  ui.SetWindowTitle(0, "ZARMEK — программатор");
  EXPECT_EQ(Probe().WindowTitle(0), "ZARMEK — программатор");
  EXPECT_NE(testsupport::ToolkitWindow(L"ZARMEK — программатор"), nullptr);
}

// The application icon, big and small, on windows open before and after;
// a picture button shows its image; data that is no icon is refused.
TEST_F(WindowTest, IconsComeFromIcoDataAndGarbageIsRefused) {
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(0, 300, 200, "before"));
  const char garbage[] = "not an icon";
  EXPECT_FALSE(ui.SetApplicationIcon(garbage, sizeof garbage));
  EXPECT_FALSE(ui.CreateImageFromMemory(3, garbage, sizeof garbage));
  EXPECT_FALSE(Probe().ImageExists(3));
  // A directory that claims more bytes than there are.
  EXPECT_FALSE(ui.CreateImageFromMemory(3, app::kOpenButtonIco, 40));

  ASSERT_TRUE(ui.SetApplicationIcon(app::kZarmekIco, app::kZarmekIcoSize));
  ASSERT_TRUE(ui.OpenWindow(1, 300, 200, "after", 0));
  for (const wchar_t* title : {L"before", L"after"}) {
    SCOPED_TRACE(testing::Message() << (title[0] == L'b' ? "before" : "after"));
    HWND window = testsupport::ToolkitWindow(title);
    ASSERT_NE(window, nullptr);
    auto big = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    auto small_ = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small_, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(small_, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }

  ASSERT_TRUE(ui.CreateImageFromMemory(3, app::kOpenButtonIco, app::kOpenButtonIcoSize));
  EXPECT_TRUE(Probe().ImageExists(3));
  ASSERT_TRUE(ui.CreateImageButton(2, 610, 80, 97, 30, 3));
  HWND button = FindWindowExW(testsupport::ToolkitWindow(L"after"), nullptr, L"Button", nullptr);
  ASSERT_NE(button, nullptr);
  auto icon = reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 95);  // the picture at its own size
  EXPECT_EQ(bitmap.bmHeight, 30);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_TRUE(GetWindowLongPtrW(button, GWL_STYLE) & BS_ICON);
}

// Every program that links the toolkit carries its manifest: the themed
// common controls of version 6, and DPI awareness.
TEST_F(WindowTest, TheProgramRunsWithCommonControls6AndIsDpiAware) {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(resource, nullptr) << "no RT_MANIFEST 1";
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
  const std::string manifest(bytes, SizeofResource(nullptr, resource));
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);

  // The buttons are version 6's: they know BCM_GETIDEALSIZE, which the
  // system's old button class does not.
  ASSERT_TRUE(Ui().OpenWindow(0, 300, 200, "controls"));
  ASSERT_TRUE(Ui().CreateButton(7, 10, 10, 150, 25, "Программировать"));
  HWND button = FindWindowExW(testsupport::ToolkitWindow(L"controls"), nullptr, L"Button", nullptr);
  ASSERT_NE(button, nullptr);
  SIZE ideal{};
  EXPECT_TRUE(SendMessageW(button, BCM_GETIDEALSIZE, 0, LPARAM(&ideal)));
  EXPECT_GT(ideal.cx, 0);
  EXPECT_TRUE(IsProcessDPIAware());
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Gadgets are placed in the application's units, which the screen's DPI
// scales; the probe reads them back in the application's units.
TEST_F(WindowTest, GadgetGeometryIsScaledByTheSystemDpi) {
  const int dpi = SystemDpi();
  if (const char* expected = std::getenv("ZARMEK_TEST_DPI")) {
    ASSERT_EQ(dpi, std::atoi(expected));
  }
  auto& ui = Ui();
  ASSERT_TRUE(ui.OpenWindow(0, 490, 330, "scaled"));
  ASSERT_TRUE(ui.CreateButton(7, 320, 60, 160, 40, "Читать"));
  ASSERT_TRUE(ui.CreateProgressBar(11, 10, 240, 470, 30, 0, 4096));
  HWND window = testsupport::ToolkitWindow(L"scaled");
  struct Case {
    const wchar_t* className;
    int gadget;
    int x, y, width, height;
  } cases[] = {{L"Button", 7, 320, 60, 160, 40}, {PROGRESS_CLASSW, 11, 10, 240, 470, 30}};
  for (const Case& c : cases) {
    HWND control = FindWindowExW(window, nullptr, c.className, nullptr);
    ASSERT_NE(control, nullptr);
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, MulDiv(c.x, dpi, 96));
    EXPECT_EQ(rect.top, MulDiv(c.y, dpi, 96));
    EXPECT_EQ(rect.right - rect.left, MulDiv(c.width, dpi, 96));
    EXPECT_EQ(rect.bottom - rect.top, MulDiv(c.height, dpi, 96));
    int geometry[4] = {};
    ASSERT_TRUE(Probe().GadgetGeometry(c.gadget, geometry));
    EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{c.x, c.y, c.width, c.height}));
  }
}

// The same tests of size and place in a process that starts at 144 DPI
// (150 %): Wine takes the DPI from the prefix's registry as a process
// starts, so a second run of this program sees it. Windows takes it only at
// the next logon.
TEST_F(WindowTest, AtOneAndAHalfTimesTheDpiSizesAndPlacesScale) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "the DPI changes only at the next logon";
  if (std::getenv("ZARMEK_TEST_DPI")) GTEST_SKIP() << "already the run at another DPI";
  const DWORD dpi = 144;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                            sizeof dpi),
            ERROR_SUCCESS);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + self +
                         L"\" --gtest_filter=WindowTest.WindowsHaveTheirInnerSizeAsClientAreaAndAreCentred:"
                         L"WindowTest.GadgetGeometryIsScaledByTheSystemDpi:"
                         L"GadgetTest.EachOperationAppliesOnlyToItsKindsOfGadget";
  SetEnvironmentVariableW(L"ZARMEK_TEST_DPI", L"144");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  SetEnvironmentVariableW(L"ZARMEK_TEST_DPI", nullptr);
  DWORD code = 1;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
  ASSERT_TRUE(started);
  EXPECT_EQ(code, 0u) << "the run at 144 DPI failed (its output is above)";
}

// The session's end (a log-off or shut-down) tells the program to end as
// SIGTERM does: every wait then gives a close event that names no window,
// and the program asks for the moment it takes to end in order. A session
// that goes on after all tells it nothing. (Wine shows no session's end to
// a running program; the handler's messages are sent here as Windows
// sends them.)
TEST_F(WindowTest, TheSessionsEndTellsTheProgramToEndAsSigtermDoes) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int pending;  // the signal taken, 0 for none
  };
  const Case cases[] = {
      {"asked at a log-off", WM_QUERYENDSESSION, 0, LPARAM(ENDSESSION_LOGOFF), SIGTERM},
      {"asked at a shut-down", WM_QUERYENDSESSION, 0, 0, SIGTERM},
      {"ending at a log-off", WM_ENDSESSION, TRUE, LPARAM(ENDSESSION_LOGOFF), SIGTERM},
      {"going on after all", WM_ENDSESSION, FALSE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::ForgetTermination();
    ASSERT_TRUE(Ui().OpenWindow(0, 200, 100, "сеанс"));
    Ui().WaitEvent(0);
    HWND frame = testsupport::ToolkitWindow(L"сеанс");
    ASSERT_NE(frame, nullptr);
    const LRESULT answer = SendMessageW(frame, c.message, c.wParam, c.lParam);
    if (c.message == WM_QUERYENDSESSION) {
      EXPECT_EQ(answer, FALSE) << "the program ends by itself, in order";
    }
    EXPECT_EQ(os::PendingTermination(), c.pending);
    if (c.pending) {
      // The blocking wait, as the dialogs' and the main loop's.
      const toolkit::Event event = Ui().WaitEvent();
      EXPECT_EQ(event.kind, toolkit::EventKind::Close);
      EXPECT_EQ(event.source, toolkit::kNoOwner);
      EXPECT_EQ(os::TerminationExitCode(), 128 + SIGTERM);
    } else {
      EXPECT_EQ(Ui().WaitEvent(5).kind, toolkit::EventKind::None);
    }
    Ui().CloseWindow(0);
  }
  os::ForgetTermination();
}

}  // namespace
