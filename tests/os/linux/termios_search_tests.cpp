// The search over termios ports on real pseudo-terminals under COM names of
// the test's own: devices that stay silent all have their identify byte
// before the no-progress counter's first tick, so that together they cost
// one time-out; a programmer above them ends the search at its answer; and
// every port the search let go has its line back as it was found.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/chip_image.h"
#include "link/discovery.h"
#include "link/link.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/wait.h"
#include "tests/os/linux/pseudo_terminal.h"
#include "tests/support/emulator_process.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_link_host.h"

namespace {

using Kind = programmer_link::PortOutcome::Kind;
using porttest::PseudoTerminal;

constexpr int kSilentPorts = 5;
constexpr int kFirstSilent = 200;  // COM200 down

// Silent devices: pseudo-terminals whose other side the test keeps and
// never answers on, each left cooked as a terminal program leaves it.
class SilentTerminals {
 public:
  SilentTerminals() {
    for (int i = 0; i < kSilentPorts; ++i) {
      terminals_.push_back(std::make_unique<PseudoTerminal>());
      porttest::Cook(terminals_.back()->Path());
      linesFound_.push_back(porttest::LineOf(terminals_.back()->Path()));
    }
  }
  std::string Name(int i) const { return "COM" + std::to_string(kFirstSilent - i); }
  PseudoTerminal& operator[](int i) { return *terminals_[i]; }
  void AddTo(std::map<std::string, std::string>* names) const {
    for (int i = 0; i < kSilentPorts; ++i) (*names)[Name(i)] = terminals_[i]->Path();
  }
  void ExpectLinesAsFound() const {
    for (int i = 0; i < kSilentPorts; ++i)
      EXPECT_EQ(porttest::LineOf(terminals_[i]->Path()), linesFound_[i]) << Name(i);
  }

 private:
  std::vector<std::unique_ptr<PseudoTerminal>> terminals_;
  std::vector<porttest::LineSnapshot> linesFound_;
};

class TermiosSearchTest : public testsupport::FreshStateTest {
 protected:
  // A wait of the link's receive side, not a service of the search's look
  // through /proc (which waits 0 ms).
  bool AtAReceiveWait() const { return host.Services().back().milliseconds > 0; }

  testsupport::RecordingLinkHost host;
  image::ChipBytes image = image::ErasedImage();
};

// The counter ticks by hand at every wait; at the first, each device is
// asked what it has heard, waiting for its byte if it must (a guard only:
// a search that reaches the next port only after a time-out would have
// sent it nothing yet).
TEST_F(TermiosSearchTest, SilentPortsHaveTheirHandshakesAtOnceAndCostOneTimeOut) {
  SilentTerminals silent;
  std::map<std::string, std::string> names;
  silent.AddTo(&names);
  auto ports = porttest::PortsNamed(names);
  programmer_link::Link link(*ports, host, image);
  int ticks = 0;
  std::vector<std::string> heardByTheFirstTick;
  host.SetServiceHook([&] {
    if (!AtAReceiveWait()) return;
    if (ticks == 0)
      for (int i = 0; i < kSilentPorts; ++i) heardByTheFirstTick.push_back(silent[i].Written(1));
    ++ticks;
    link.NoProgressTick();
  });

  link.FindProgrammer();

  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(heardByTheFirstTick, std::vector<std::string>(kSilentPorts, std::string(1, '\x01')));
  EXPECT_EQ(ticks, programmer_link::kNoProgressLimit + 1);
  EXPECT_EQ(link.LastPortName(), "COM1");
  const auto& outcomes = link.SearchOutcomes();
  ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kSilentPorts));
  for (int i = 0; i < kSilentPorts; ++i) {
    EXPECT_EQ(outcomes[i].comName, silent.Name(i));
    EXPECT_EQ(outcomes[i].kind, Kind::Silent) << silent.Name(i);
  }
  for (int i = 0; i < kSilentPorts; ++i) EXPECT_EQ(silent[i].Written(), "") << silent.Name(i);
  silent.ExpectLinesAsFound();
}

// The programmer above the silent ports: the search ends at its answer,
// the silent ports below it closed with the identify byte
// they had and their lines as found. The host waits for real on what the
// link watches and ticks only when a wait ends without input.
TEST_F(TermiosSearchTest, AProgrammerAboveSilentPortsEndsTheSearchAtItsAnswer) {
  testsupport::EmulatorProcess programmer;
  ASSERT_FALSE(programmer.TerminalPath().empty()) << testsupport::EmulatorProcess::ToolPath();
  SilentTerminals silent;
  std::map<std::string, std::string> names{{"COM250", programmer.TerminalPath()}};
  silent.AddTo(&names);
  auto ports = porttest::PortsNamed(names);
  programmer_link::Link link(*ports, host, image);
  int ticks = 0;
  host.SetServiceHook([&] {
    if (!AtAReceiveWait()) return;
    std::vector<os::InputToWatch> watched;
    for (std::intptr_t handle : host.WatchedAtServices().back()) watched.push_back({handle});
    if (os::WaitForInput(watched, host.Services().back().milliseconds)) return;
    ++ticks;
    link.NoProgressTick();
  });

  link.FindProgrammer();

  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(link.LastPortName(), "COM250");
  EXPECT_TRUE(ports->IsOpen(objects::kProgrammerPort));
  for (int i = 0; i < kSilentPorts; ++i)
    EXPECT_EQ(silent[i].Written(1), std::string(1, '\x01')) << silent.Name(i);
  silent.ExpectLinesAsFound();
}

}  // namespace
