// The search over a scripted table of port names: the order of the
// candidates, reuse of the held connection, a programmer switched off
// between searches, and every kind of port the search must pass over.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/link/link_fixture.h"

namespace linktest {
namespace {

using Names = std::vector<std::string>;
using testsupport::SentByte;

// COMfrom, COMfrom-1, ..., COMto.
Names ComNamesDown(int from, int to) {
  Names names;
  for (int n = from; n >= to; --n) names.push_back("COM" + std::to_string(n));
  return names;
}

Names Concat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The names of the ports that got a CmdIdentify, in order.
Names Identified(const std::vector<SentByte>& sent, std::size_t from = 0) {
  Names names;
  for (std::size_t i = from; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].value, programmer_link::CmdIdentify);
    EXPECT_FALSE(sent[i].dtr);
    names.push_back(sent[i].port);
  }
  return names;
}

TEST_F(LinkTest, ComPortNamesHaveNoLeadingZeros) {
  EXPECT_EQ(programmer_link::ComPortName(1), "COM1");
  EXPECT_EQ(programmer_link::ComPortName(10), "COM10");
  EXPECT_EQ(programmer_link::ComPortName(255), "COM255");
}

// First search after start-up: the remembered name is absent, then COM255
// down to the programmer on COM3. The next search finds it on the held
// connection with its first attempt, opening nothing.
TEST_F(LinkTest, FindsTheProgrammerThenFindsItAgainOnTheHeldConnection) {
  ports->AddPort("COM3", &device);
  programmer_link::FindProgrammer();
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(ports->OpenAttempts(), Concat({""}, ComNamesDown(255, 3)));
  EXPECT_EQ(ports->Opens(), 1);
  EXPECT_EQ(programmer_link::LastPortName(), "COM3");
  EXPECT_EQ(ports->OpenName(kPort), "COM3");
  EXPECT_TRUE(ports->Dtr(kPort));
  EXPECT_EQ(Identified(ports->Sent()), Names{"COM3"});

  programmer_link::FindProgrammer();
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(ports->OpenAttempts().size(), 255u);  // one more: COM3, refused as held
  EXPECT_EQ(ports->OpenAttempts().back(), "COM3");
  EXPECT_EQ(ports->Opens(), 1);
  EXPECT_EQ(Identified(ports->Sent()), (Names{"COM3", "COM3"}));
}

// The port stays, the device goes: the held connection times out and is
// closed, COM255..COM1 are tried (COM3 again in its turn), and the search
// ends with nothing open and COM1 remembered; the next one starts there.
TEST_F(LinkTest, AProgrammerSwitchedOffBetweenSearches) {
  ports->AddPort("COM3", &device);
  programmer_link::FindProgrammer();
  ASSERT_EQ(programmer_link::OperationStatus(), programmer_link::StatusOk);
  ports->SetDevice("COM3", nullptr);
  std::size_t attemptsBefore = ports->OpenAttempts().size();
  std::size_t sentBefore = ports->Sent().size();

  programmer_link::FindProgrammer();
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_FALSE(ports->IsOpen(kPort));
  EXPECT_EQ(programmer_link::LastPortName(), "COM1");
  Names attempts(ports->OpenAttempts().begin() + attemptsBefore, ports->OpenAttempts().end());
  EXPECT_EQ(attempts, Concat({"COM3"}, ComNamesDown(255, 1)));
  EXPECT_EQ(ports->Opens(), 2);
  EXPECT_EQ(Identified(ports->Sent(), sentBefore), (Names{"COM3", "COM3"}));

  attemptsBefore = ports->OpenAttempts().size();
  programmer_link::FindProgrammer();
  attempts.assign(ports->OpenAttempts().begin() + attemptsBefore, ports->OpenAttempts().end());
  EXPECT_EQ(attempts, Concat({"COM1"}, ComNamesDown(255, 1)));
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusNoAnswer);
}

// Every kind of port above the programmer: one held by another process (not
// opened, even with a programmer behind it), a silent one (a handshake
// that times out), two that answer something else, one whose device sends
// two bytes at once; each opened one is closed before the next.
TEST_F(LinkTest, PassesOverEveryPortThatIsNotTheProgrammer) {
  emulator::ProgrammerDevice answers7A, answers7C, doubles;
  answers7A.FaultSettings().identifyReply = 0x7A;
  answers7C.FaultSettings().identifyReply = 0x7C;
  doubles.FaultSettings().twoBytesAtOnce = true;
  ports->AddHeldPort("COM200");
  ports->AddPort("COM150");
  ports->AddPort("COM100", &answers7A);
  ports->AddPort("COM64", &answers7C);
  ports->AddPort("COM40", &doubles);
  ports->AddPort("COM3", &device);

  programmer_link::FindProgrammer();
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(programmer_link::LastPortName(), "COM3");
  EXPECT_EQ(Identified(ports->Sent()), (Names{"COM150", "COM100", "COM64", "COM40", "COM3"}));
  EXPECT_EQ(ports->Opens(), 5);
  EXPECT_EQ(ports->OpenName(kPort), "COM3");
}

// The remembered port is tried first, and a programmer there is found with
// one attempt even when the application does not hold it.
TEST_F(LinkTest, TheRememberedPortComesFirst) {
  programmer_link::SetLastPortName("COM1");
  ports->AddPort("COM1", &device);
  ports->AddPort("COM2", &device);
  programmer_link::FindProgrammer();
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(ports->OpenAttempts(), Names{"COM1"});
  EXPECT_EQ(programmer_link::LastPortName(), "COM1");
}

TEST_F(LinkTest, NoPortsAtAll) {
  programmer_link::FindProgrammer();
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->OpenAttempts(), Concat({""}, ComNamesDown(255, 1)));
  EXPECT_TRUE(ports->Sent().empty());
  EXPECT_EQ(programmer_link::LastPortName(), "COM1");
  EXPECT_FALSE(ports->IsOpen(kPort));
}

// A test that forgets its fake ports reaches no device: the search fails
// the test at its first open, says why, and finds nothing.
class SearchWithoutFakes : public testsupport::FreshStateTest {};

TEST_F(SearchWithoutFakes, FailsTheTestAtOnceAndOpensNothing) {
  EXPECT_NONFATAL_FAILURE(programmer_link::FindProgrammer(), "with no serial ports installed");
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_FALSE(os::Ports().IsOpen(kPort));
}

}  // namespace
}  // namespace linktest
