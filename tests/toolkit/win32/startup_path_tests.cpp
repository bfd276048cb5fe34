// Start-up finds Scintilla.dll beside the program by a UTF-8 path, whatever
// letters the program's folder has: the path must not pass through the
// ANSI code page on its way to LoadLibraryExW.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "tests/toolkit/contract/fresh_toolkit.h"
#include "tests/toolkit/win32/win32_windows.h"
#include "toolkit/editor.h"
#include "toolkit/win32/win32_text.h"

namespace {

using toolkit::detail::Narrow;

TEST(StartupPathTest, TheEditorModuleIsFoundInAFolderWithCyrillicLetters) {
  wchar_t temporary[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
  const std::wstring folder = std::wstring(temporary) + L"Программатор ЗАРМЕК";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring module = folder + L"\\Scintilla.dll";
  ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"Scintilla.dll").c_str(), module.c_str(), FALSE));
  EXPECT_EQ(app::FindEditorModule(Narrow(folder)), Narrow(module));
  DeleteFileW(module.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(StartupPathTest, TheProgramsOwnPathLeadsToTheModuleThatLoads) {
  const std::string path = app::EditorModulePath();
  EXPECT_EQ(path, Narrow(testsupport::ProgramFolder()) + "Scintilla.dll");
  EXPECT_NE(toolkit::LoadEditorModule(path), nullptr);
}

}  // namespace
