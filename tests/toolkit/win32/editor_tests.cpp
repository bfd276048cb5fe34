// Scintilla.dll as the editor gadget: loaded from the program's folder
// only, its "Scintilla" window a child of the window where the gadget was
// made, messages sent to it answered, its notifications (WM_NOTIFY) at the
// gadget's callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/contract/fresh_toolkit.h"
#include "tests/toolkit/win32/win32_windows.h"
#include "toolkit/editor.h"
#include "toolkit/editor_messages.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"
#include "toolkit/win32/win32_text.h"

namespace {

using toolkit::Probe;
using toolkit::Ui;
namespace editor = toolkit::editor;

constexpr unsigned kGetLength = 2006;    // SCI_GETLENGTH
constexpr unsigned kGetReadOnly = 2140;  // SCI_GETREADONLY

class EditorTest : public testsupport::FreshToolkitTest {
 protected:
  static std::string ModuleBesideTheProgram() {
    return toolkit::detail::Narrow(testsupport::ProgramFolder()) + toolkit::kEditorModuleFileName;
  }
};

TEST_F(EditorTest, TheModuleFileNameIsScintillaDll) {
  EXPECT_STREQ(toolkit::kEditorModuleFileName, "Scintilla.dll");
}

TEST_F(EditorTest, ScintillaWindowsAnswerAndNotifyTheGadgetsCallback) {
  auto factory = toolkit::LoadEditorModule(ModuleBesideTheProgram());
  ASSERT_NE(factory, nullptr);
  auto& ui = Ui();
  ui.SetEditorFactory(std::move(factory));
  ASSERT_TRUE(ui.OpenWindow(0, 725, 600, "main"));
  std::vector<std::pair<int, int>> notifications;
  ASSERT_TRUE(ui.CreateEditor(14, 10, 20, 590, 520, [&](int gadget, int code) {
    notifications.emplace_back(gadget, code);
    return std::intptr_t(0);
  }));
  HWND main = testsupport::ToolkitWindow(L"main");
  HWND view = FindWindowExW(main, nullptr, L"Scintilla", nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(view, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  int geometry[4] = {};
  ASSERT_TRUE(Probe().GadgetGeometry(14, geometry));
  EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{10, 20, 590, 520}));

  const char text[] = "0000: FFFF\r\n0020: 00A5";
  ui.Send(14, editor::SCI_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text));
  EXPECT_EQ(ui.Send(14, kGetLength, 0, 0), std::intptr_t(sizeof text - 1));
  ui.Send(14, editor::SCI_SETREADONLY, 1, 0);
  EXPECT_EQ(ui.Send(14, kGetReadOnly, 0, 0), 1);
  bool modified = false;
  for (const auto& [gadget, code] : notifications) {
    EXPECT_EQ(gadget, 14);
    modified |= code == editor::SCN_MODIFIED;
  }
  EXPECT_TRUE(modified) << "SCN_MODIFIED after SCI_SETTEXT";

  // Closing the window takes the view with it.
  ui.CloseWindow(0);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(ui.Send(14, kGetLength, 0, 0), 0);
}

// Only the program's own folder: a copy elsewhere, a missing file and a
// DLL that is no editor component are refused.
TEST_F(EditorTest, OnlyTheComponentInTheProgramsFolderLoads) {
  wchar_t temporary[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
  const std::wstring elsewhere = std::wstring(temporary) + L"Прочее";
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  const std::wstring copy = elsewhere + L"\\Scintilla.dll";
  ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"Scintilla.dll").c_str(), copy.c_str(), FALSE));
  EXPECT_EQ(toolkit::LoadEditorModule(toolkit::detail::Narrow(copy)), nullptr);
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(elsewhere.c_str());

  EXPECT_EQ(toolkit::LoadEditorModule(toolkit::detail::Narrow(testsupport::ProgramFolder()) + "missing.dll"),
            nullptr);
  // A relative name means the working folder's file, which is not looked at
  // unless that is the program's folder.
  EXPECT_EQ(toolkit::LoadEditorModule("..\\Scintilla.dll"), nullptr);
  EXPECT_EQ(toolkit::LoadEditorModule(""), nullptr);

  // A DLL of the system's, copied beside the program, has no "Scintilla" class.
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring other = testsupport::ProgramFolder() + L"zarmek-not-an-editor.dll";
  ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), other.c_str(), FALSE));
  EXPECT_EQ(toolkit::LoadEditorModule(toolkit::detail::Narrow(other)), nullptr);
  DeleteFileW(other.c_str());
}

}  // namespace
