// The tests that let the real 1000 ms no-progress timer tick inside the
// link's waits, as the programmer dialog runs them through its link host: a
// silent device costs 3 to 4 seconds, and so does one that keeps two bytes
// waiting on a real terminal, where every event wait ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "dialogs/toolkit_link_host.h"
#include "image/chip_image.h"
#include "link/discovery.h"
#include "link/link.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/linux/termios_serial_ports.h"
#include "tests/support/emulator_process.h"
#include "tests/support/fake_port.h"
#include "tests/support/fresh_state.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int kPort = objects::kProgrammerPort;

class RealTimerTest : public testsupport::FreshStateTest {
 protected:
  // One identify handshake with the no-progress timer running on its own
  // clock, as the programmer dialog starts it, on a link with the dialog's
  // host; gives the seconds it took.
  static double SecondsOfIdentifyWithTheRealTimer(programmer_link::Link& link) {
    toolkit::Toolkit& ui = toolkit::Ui();
    ui.OpenWindow(objects::kDialogWindow, 100, 100, "timer");
    ui.StartTimer(objects::kDialogWindow, objects::kNoProgressTimer,
                  programmer_link::kNoProgressTimerPeriodMs, [&link] { link.NoProgressTick(); });
    auto start = std::chrono::steady_clock::now();
    link.IdentifyProgrammer();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ui.KillTimer(objects::kDialogWindow, objects::kNoProgressTimer);
    ui.CloseWindow(objects::kDialogWindow);
    return took.count();
  }

  image::ChipBytes image_ = image::ErasedImage();
  dialogs::ToolkitLinkHost host_{image_};
};

TEST_F(RealTimerTest, ASilentDeviceTimesOutAfterThreeToFourSeconds) {
  testsupport::OwnedFakePorts ports;
  ports->AddPort("COM3");
  ASSERT_TRUE(ports->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  programmer_link::Link link(*ports, host_, image_);
  const double took = SecondsOfIdentifyWithTheRealTimer(link);
  RecordProperty("timeout_seconds", std::to_string(took));
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Sent().size(), 1u);
  // 3 to 4 s by design; loose bounds for a loaded machine.
  EXPECT_GE(took, 2.9);
  EXPECT_LE(took, 5.0);
  std::printf("silent-device time-out took %.3f s\n", took);
}

// The receive loop's event wait watches the port and ends as soon as input
// is there; two bytes that are never read keep it there, so every wait ends
// at once. The timer still ticks inside them and the time-out still comes.
TEST_F(RealTimerTest, TwoBytesAlwaysWaitingOnARealTerminalStillTimeOutAfterThreeToFourSeconds) {
  testsupport::EmulatorProcess device({"--two-bytes"});
  ASSERT_FALSE(device.TerminalPath().empty()) << testsupport::EmulatorProcess::ToolPath();
  std::string path = device.TerminalPath();
  auto ports = os::MakeTermiosSerialPorts(
      [path](const std::string& name) { return name == "PTY" ? path : std::string(); });
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  programmer_link::Link link(*ports, host_, image_);
  const double took = SecondsOfIdentifyWithTheRealTimer(link);
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->BytesIn(kPort), 2);  // both left unread
  ports.reset();
  // 3 to 4 s by design; loose bounds for a loaded machine.
  EXPECT_GE(took, 2.9);
  EXPECT_LE(took, 5.0);
  std::printf("two-bytes time-out took %.3f s\n", took);
}

}  // namespace
