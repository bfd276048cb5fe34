// The termios ports' DTR calls, counted through their DTR seam against
// programmer-emulator on a pseudo-terminal: one call per change of level,
// none that changes nothing, and always the first on a connection; and the
// descriptor an event wait watches for the connection's input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/linux/termios_serial_ports.h"
#include "tests/support/emulator_process.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_link_host.h"

namespace {

constexpr int kPort = objects::kProgrammerPort;
using testsupport::EmulatorProcess;

struct DtrCall {
  int descriptor;
  bool on;
  bool operator==(const DtrCall&) const = default;
};

class TermiosDtrTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(emulator.TerminalPath().empty()) << EmulatorProcess::ToolPath();
    std::string path = emulator.TerminalPath();
    ports = os::MakeTermiosSerialPorts(
        [path](const std::string& name) { return name == "PTY" ? path : std::string(); }, {},
        [this](int descriptor, bool on) {
          calls.push_back({descriptor, on});
        });
  }
  void Open() { ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings)); }
  std::vector<bool> Levels() const {
    std::vector<bool> levels;
    for (const DtrCall& call : calls) levels.push_back(call.on);
    return levels;
  }

  EmulatorProcess emulator;
  std::unique_ptr<os::SerialPorts> ports;
  std::vector<DtrCall> calls;
};

// The level right after opening is the driver's: the first call is made
// whatever it asks, and then only the changes.
TEST_F(TermiosDtrTest, OneCallPerChangeOfLevelAndAlwaysTheFirst) {
  struct Case {
    const char* what;
    std::vector<bool> asked;
    std::vector<bool> made;
  } cases[] = {
      {"first on", {true}, {true}},
      {"first off", {false}, {false}},
      {"on after every read", {true, true, true, true}, {true}},
      {"a dump's pattern", {false, true, true, true, false}, {false, true, false}},
      {"every call a change", {true, false, true, false}, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    Open();
    for (bool on : c.asked) ports->SetDtr(kPort, on);
    EXPECT_EQ(Levels(), c.made);
    for (const DtrCall& call : calls) EXPECT_EQ(call.descriptor, ports->WatchedInput(kPort).handle);
    ports->Close(kPort);  // the next case starts on a new connection
  }
}

// A number without a connection makes no call and has no descriptor; a
// failed open keeps the connection with its level; a new connection on the
// number starts again from the driver's level.
TEST_F(TermiosDtrTest, ANewConnectionMakesItsFirstCallAgain) {
  ports->SetDtr(kPort, true);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(ports->WatchedInput(kPort).handle, -1);
  Open();
  EXPECT_GE(ports->WatchedInput(kPort).handle, 0);
  ports->SetDtr(kPort, true);
  // The same device again: this process holds it, so the open fails.
  EXPECT_FALSE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  ports->SetDtr(kPort, true);
  ports->Close(kPort);
  EXPECT_EQ(ports->WatchedInput(kPort).handle, -1);
  ports->SetDtr(kPort, true);
  Open();
  ports->SetDtr(kPort, true);
  EXPECT_EQ(Levels(), (std::vector<bool>{true, true}));
}

// A whole dump through the link's own primitives: the link raises DTR after
// each of the 4096 reads, and the line changes three times, so three calls.
// Ticks once a second of real time run only as a guard against a device
// that stops answering. Every event wait watched the connection's input.
TEST_F(TermiosDtrTest, AWholeDumpMakesThreeDtrCalls) {
  testsupport::RecordingLinkHost host;
  image::ChipBytes image = image::ErasedImage();
  programmer_link::Link link(*ports, host, image);
  host.SetServiceHook(testsupport::TickEverySecond(link));
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  const std::intptr_t watched = ports->WatchedInput(kPort).handle;
  link.SendCommandByte(programmer_link::CmdDump);
  link.SetNoProgressTicks(0);
  int received = 0;
  link.ReceiveLoop([&](std::uint8_t) {
    if (++received == programmer_link::kDumpBytes) {
      link.SendCommandByte(programmer_link::CmdEnd);
      return programmer_link::Exchange::Ends;
    }
    link.SendDataByte(programmer_link::HostAck);
    return programmer_link::Exchange::GoesOn;
  });
  EXPECT_EQ(received, programmer_link::kDumpBytes);
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(Levels(), (std::vector<bool>{false, true, false}));
  ASSERT_FALSE(host.Services().empty());
  for (const testsupport::ServiceCall& service : host.Services()) EXPECT_EQ(service.watchedHandle, watched);
}

}  // namespace
