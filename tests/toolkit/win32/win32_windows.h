// What the Win32 tests share beyond the contract's fixture: a toolkit
// window's handle, found as the operator sees it (by its title), and the
// program's folder.
#pragma once

#include <string>

#include "toolkit/win32/win32_api.h"

namespace testsupport {

// The top-level toolkit window with this title, or nullptr.
HWND ToolkitWindow(const std::wstring& title);

// The program's folder, with a closing backslash.
std::wstring ProgramFolder();

}  // namespace testsupport
