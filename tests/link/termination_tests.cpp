// A process told to end (SIGTERM, SIGINT, SIGHUP): the exchange under way
// stops at the receive loop's next turn, with CmdEnd where the exchange has
// one, the answer under way is read away, and the search opens no further
// port; the search on a named port tries that port only.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "image/chip_image.h"
#include "link/link.h"
#include "link/link_host.h"
#include "link/protocol.h"
#include "link/transactions.h"
#include "os/termination.h"
#include "tests/link/link_fixture.h"

namespace linktest {
namespace {

class TerminationTest : public LinkTest {
 protected:
  TerminationTest() { os::InstallTerminationHandlers(); }

  // The signal comes at the host's nth service of the window system.
  void SignalAtService(int n, int signal = SIGTERM) {
    host.SetServiceHook([this, n, signal] {
      if (static_cast<int>(host.Services().size()) == n) std::raise(signal);
    });
  }

  long HostAcks() const {
    return std::count_if(ports->Sent().begin(), ports->Sent().end(), [](const testsupport::SentByte& b) {
      return b.value == programmer_link::HostAck && b.dtr;
    });
  }
};

// A whole dump takes a few bursts of polls: the signal at the second
// service comes in the middle of it.
TEST_F(TerminationTest, ADumpStopsAtItsNextTurnWithCmdEndAndTheAnswerUnderWayReadAway) {
  OpenProgrammer();
  image::ChipBytes before = image;
  SignalAtService(2);
  link.ReadChip();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_GT(HostAcks(), 0);
  EXPECT_LT(HostAcks(), programmer_link::kDumpBytes - 1);
  ASSERT_FALSE(ports->Sent().empty());
  EXPECT_EQ(ports->Sent().back(), (testsupport::SentByte{programmer_link::CmdEnd, false, "COM3"}));
  EXPECT_EQ(ports->Waiting(kPort), 0) << "the answer under way was left for the next handshake";
  EXPECT_EQ(image, before) << "a stopped read changed the image";
  EXPECT_EQ(host.ProgressValue(), 0);
  EXPECT_EQ(host.PhaseText(), "");
}

TEST_F(TerminationTest, AProgrammingRunStopsWithCmdEndAndTheChipHalfProgrammed) {
  OpenProgrammer();
  image.fill(0x00);
  SignalAtService(2, SIGINT);
  link.ProgramChip();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Sent().back().value, programmer_link::CmdEnd);
  EXPECT_FALSE(ports->Sent().back().dtr);
  EXPECT_LT(ports->Sent().size(), static_cast<std::size_t>(image::kChipSize) + 2);
  // A device that sees DTR takes CmdEnd for the end of the run.
  EXPECT_FALSE(device.InTransaction());
}

// More silent ports than handshakes may wait at once: the signal comes in
// the first wait, for the first of them; no port opens after it, and the
// programmer below them is never reached.
TEST_F(TerminationTest, TheSearchStopsInItsWaitAndOpensNoFurtherPort) {
  const int waitingAtOnce = 32;
  host.SetMostWatchedInputs(waitingAtOnce);
  std::vector<testsupport::SentByte> identifyBytes;
  for (int n = 255; n > 255 - waitingAtOnce - 8; --n) {
    const std::string name = "COM" + std::to_string(n);
    ports->AddPort(name);
    if (n > 255 - waitingAtOnce) identifyBytes.push_back({programmer_link::CmdIdentify, false, name});
  }
  ports->AddPort("COM3", &device);
  SignalAtService(1, SIGHUP);
  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Opens(), waitingAtOnce);
  EXPECT_EQ(ports->Sent(), identifyBytes) << "an identify handshake has no end byte";
  EXPECT_EQ(ports->OpenAttempts().back(), "COM" + std::to_string(256 - waitingAtOnce));
  EXPECT_TRUE(ports->OpenNames().empty());
  EXPECT_EQ(device.BytesReceived(), 0);
}

TEST_F(TerminationTest, ASearchStartedAfterTheSignalOpensNothing) {
  ports->AddPort("COM3", &device);
  std::raise(SIGTERM);
  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_TRUE(ports->OpenAttempts().empty());
}

TEST_F(LinkTest, TheSearchOnANamedPortTriesThatPortOnly) {
  ports->AddPort("COM3", &device);
  ports->AddHeldPort("COM4");
  emulator::ProgrammerDevice wrong;
  wrong.FaultSettings().identifyReply = 0x7A;
  ports->AddPort("COM5", &wrong);
  const struct {
    const char* name;
    programmer_link::Status status;
    bool open;
  } cases[] = {
      {"COM3", programmer_link::StatusOk, true},
      {"COM4", programmer_link::StatusNoAnswer, false},  // held by another program
      {"COM5", programmer_link::StatusNoAnswer, false},  // answers wrongly: closed again
      {"COM6", programmer_link::StatusNoAnswer, false},  // nothing there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ports->CloseAll();
    const std::size_t attempts = ports->OpenAttempts().size();
    link.FindProgrammerAt(c.name);
    EXPECT_EQ(link.OperationStatus(), c.status);
    EXPECT_EQ(ports->IsOpen(kPort), c.open);
    EXPECT_EQ(link.LastPortName(), c.name);
    EXPECT_EQ(std::vector<std::string>(ports->OpenAttempts().begin() + attempts, ports->OpenAttempts().end()),
              std::vector<std::string>{c.name});
  }
}

}  // namespace
}  // namespace linktest
