// The one test that lets the real 1000 ms no-progress timer run: a silent
// device costs 3 to 4 seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/toolkit.h"
#include "tests/link/link_fixture.h"

namespace linktest {
namespace {

TEST_F(LinkTest, ASilentDeviceTimesOutAfterThreeToFourSecondsOfRealTimer) {
  ports->SetIdlePollHook(nullptr);
  ports->AddPort("COM3");
  ASSERT_TRUE(ports->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  platform::Toolkit& ui = platform::Ui();
  ui.OpenWindow(platform::kDialogWindow, 100, 100, "timer");
  ui.StartTimer(platform::kDialogWindow, platform::kNoProgressTimer,
                programmer_link::kNoProgressTimerPeriodMs, programmer_link::NoProgressTick);

  auto start = std::chrono::steady_clock::now();
  programmer_link::IdentifyProgrammer();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  ui.KillTimer(platform::kDialogWindow, platform::kNoProgressTimer);
  ui.CloseWindow(platform::kDialogWindow);
  RecordProperty("timeout_seconds", std::to_string(took.count()));
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Sent().size(), 1u);
  // 3 to 4 s by design; loose bounds for a loaded machine.
  EXPECT_GE(took.count(), 2.9);
  EXPECT_LE(took.count(), 5.0);
  std::printf("silent-device time-out took %.3f s\n", took.count());
}

}  // namespace
}  // namespace linktest
