/*
 * Both lookups ask the system afresh on each call and cache nothing.
 */
#include "tests/toolkit/win32/win32_windows.h"

#include <vector>

namespace testsupport {

HWND ToolkitWindow(const std::wstring& title) { return FindWindowW(L"ZarmekWindow", title.c_str()); }

std::wstring ProgramFolder() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  std::wstring folder(path.data(), length);
  // The + 1 keeps the backslash; with none found, npos + 1 wraps to 0 and the result is empty.
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace testsupport
