// Toolkit windows as the system shows them: the inner size asked for as
// the client area (with a menu bar outside it), centred on the work area,
// a title bar with system menu and minimise box and no way to resize or
// maximise; owned windows owned; titles in Cyrillic; the application icon.
#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit_win32/fresh_toolkit.h"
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

}  // namespace
