// What only the system shows of the waits: a message the system posts (a
// click on a control) during a timed wait ends it with the click.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/toolkit/contract/delayed_input.h"
#include "tests/toolkit/contract/fresh_toolkit.h"
#include "tests/toolkit/win32/win32_windows.h"
#include "toolkit/toolkit.h"

namespace {

using toolkit::Event;
using toolkit::EventKind;
using toolkit::Ui;

class PostedMessageTest : public testsupport::FreshToolkitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Ui().OpenWindow(0, 300, 200, "main"));
    Ui().WaitEvent(0);  // shown, so no later wait starts with that
  }
};

TEST_F(PostedMessageTest, AClickPostedDuringATimedWaitEndsItWithTheClick) {
  ASSERT_TRUE(Ui().CreateButton(7, 10, 10, 80, 25, "go"));
  HWND button = FindWindowExW(testsupport::ToolkitWindow(L"main"), nullptr, L"Button", L"go");
  ASSERT_NE(button, nullptr);
  PostMessageW(button, BM_CLICK, 0, 0);
  testsupport::DelayedInput silent(std::chrono::milliseconds(0));
  const std::vector<os::InputToWatch> watched{silent.Input()};
  const auto start = std::chrono::steady_clock::now();
  const Event event = Ui().WaitEvent(1000, watched);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(event.kind, EventKind::Gadget);
  EXPECT_EQ(event.source, 7);
}

}  // namespace
