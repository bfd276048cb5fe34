// The toolkit as a test expects to find it: no window open and no event
// left for one, the recording editor installed with a fresh record, and
// scripted requesters with an empty script. Also what the tests share:
// a toolkit window's handle, found as the operator sees it (by its title).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "toolkit/win32/win32_api.h"

namespace testsupport {

void ResetToolkit();

class FreshToolkitTest : public ::testing::Test {
 protected:
  FreshToolkitTest() { ResetToolkit(); }
  ~FreshToolkitTest() override { ResetToolkit(); }
};

// The top-level toolkit window with this title, or nullptr.
HWND ToolkitWindow(const std::wstring& title);

// The program's folder, with a closing backslash.
std::wstring ProgramFolder();

}  // namespace testsupport
