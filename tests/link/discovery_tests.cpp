// The search over a scripted table of port names: the order of the
// candidates, reuse of the held connection, a programmer switched off
// between searches, and every kind of port the search must pass over.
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
// down to COM1 (opened before COM3's answer came), the programmer on COM3
// kept. The next search finds it on the held connection with its first
// attempt, opening nothing.
TEST_F(LinkTest, FindsTheProgrammerThenFindsItAgainOnTheHeldConnection) {
  ports->AddPort("COM3", &device);
  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(ports->OpenAttempts(), Concat({""}, ComNamesDown(255, 1)));
  EXPECT_EQ(ports->Opens(), 1);
  EXPECT_EQ(link.LastPortName(), "COM3");
  EXPECT_EQ(ports->OpenName(kPort), "COM3");
  EXPECT_EQ(ports->OpenNames(), Names{"COM3"});
  EXPECT_TRUE(ports->Dtr(kPort));
  EXPECT_EQ(Identified(ports->Sent()), Names{"COM3"});

  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(ports->OpenAttempts().size(), 257u);  // one more: COM3, refused as held
  EXPECT_EQ(ports->OpenAttempts().back(), "COM3");
  EXPECT_EQ(ports->Opens(), 1);
  EXPECT_EQ(Identified(ports->Sent()), (Names{"COM3", "COM3"}));
}

// The port stays, the device goes: the held connection times out and is
// closed, COM255..COM1 are tried (COM3 again in its turn), and the search
// ends with nothing open and COM1 remembered; the next one starts there.
TEST_F(LinkTest, AProgrammerSwitchedOffBetweenSearches) {
  ports->AddPort("COM3", &device);
  link.FindProgrammer();
  ASSERT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  ports->SetDevice("COM3", nullptr);
  std::size_t attemptsBefore = ports->OpenAttempts().size();
  std::size_t sentBefore = ports->Sent().size();

  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_FALSE(ports->IsOpen(kPort));
  EXPECT_EQ(link.LastPortName(), "COM1");
  Names attempts(ports->OpenAttempts().begin() + attemptsBefore, ports->OpenAttempts().end());
  EXPECT_EQ(attempts, Concat({"COM3"}, ComNamesDown(255, 1)));
  EXPECT_EQ(ports->Opens(), 2);
  EXPECT_EQ(Identified(ports->Sent(), sentBefore), (Names{"COM3", "COM3"}));

  attemptsBefore = ports->OpenAttempts().size();
  link.FindProgrammer();
  attempts.assign(ports->OpenAttempts().begin() + attemptsBefore, ports->OpenAttempts().end());
  EXPECT_EQ(attempts, Concat({"COM1"}, ComNamesDown(255, 1)));
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
}

// Every kind of port above the programmer: one held by another process (not
// opened, even with a programmer behind it), a silent one (a handshake
// that times out), two that answer something else, one whose device sends
// two bytes at once; each one that opened is closed.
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

  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(link.LastPortName(), "COM3");
  EXPECT_EQ(Identified(ports->Sent()), (Names{"COM150", "COM100", "COM64", "COM40", "COM3"}));
  EXPECT_EQ(ports->Opens(), 5);
  EXPECT_EQ(ports->OpenName(kPort), "COM3");
  EXPECT_EQ(ports->OpenNames(), Names{"COM3"});
}

// The remembered port is tried first, and a programmer there is found with
// one attempt even when the application does not hold it.
TEST_F(LinkTest, TheRememberedPortComesFirst) {
  link.SetLastPortName("COM1");
  ports->AddPort("COM1", &device);
  ports->AddPort("COM2", &device);
  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  EXPECT_EQ(ports->OpenAttempts(), Names{"COM1"});
  EXPECT_EQ(link.LastPortName(), "COM1");
}

TEST_F(LinkTest, NoPortsAtAll) {
  link.FindProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->OpenAttempts(), Concat({""}, ComNamesDown(255, 1)));
  EXPECT_TRUE(ports->Sent().empty());
  EXPECT_EQ(link.LastPortName(), "COM1");
  EXPECT_FALSE(ports->IsOpen(kPort));
}

// Every search hands all its candidates to the ports before its first open
// (so that they can look up, once, who holds them), with the window system
// kept running during that look-up, and ends it however it ends.
TEST_F(LinkTest, EachSearchLetsThePortsLookAtAllItsCandidatesFirst) {
  ports->SetSearchServices(2);
  ports->AddPort("COM3", &device);
  link.FindProgrammer();
  ASSERT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  const std::vector<testsupport::ServiceCall> twoLookUpTurns(2, {0, os::InputToWatch::kNone});
  ASSERT_GE(host.Services().size(), 2u);
  EXPECT_EQ(std::vector<testsupport::ServiceCall>(host.Services().begin(), host.Services().begin() + 2),
            twoLookUpTurns);
  ports->SetDevice("COM3", nullptr);
  link.FindProgrammer();
  ASSERT_EQ(ports->Searches().size(), 2u);
  EXPECT_EQ(ports->Searches()[0], Concat({""}, ComNamesDown(255, 1)));
  EXPECT_EQ(ports->Searches()[1], Concat({"COM3"}, ComNamesDown(255, 1)));
  EXPECT_EQ(ports->SearchesEnded(), 2);
}

// A failed search leaves, for every port that is there, why it was passed
// over, in the order the search last tried them: the reason a port did not
// open, with its device; a port that stayed silent; one whose device
// answered as no programmer does (a wrong byte, or two at once). Names without a device leave nothing; the
// remembered port, tried twice, is told once. A search that finds the
// programmer leaves none.
TEST_F(LinkTest, AFailedSearchSaysWhyItPassedOverEachPort) {
  using Kind = programmer_link::PortOutcome::Kind;
  using Failure = os::PortFailureKind;
  emulator::ProgrammerDevice answers7A, doubles;
  answers7A.FaultSettings().identifyReply = 0x7A;
  doubles.FaultSettings().twoBytesAtOnce = true;
  ports->AddFailingPort("COM200", {Failure::OpenInProcess, "/dev/ttyX", 812, "ModemManager", 0});
  ports->AddFailingPort("COM64", {Failure::PermissionDenied, "/dev/ttyUSB31", 0, "", 13});
  ports->AddPort("COM50", &doubles, "/dev/ttyUSB17");
  ports->AddPort("COM40", &answers7A, "/dev/ttyUSB7");
  ports->AddPort("COM3", nullptr, "/dev/ttyS2");
  link.SetLastPortName("COM40");
  link.FindProgrammer();
  ASSERT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  struct Expected {
    const char* comName;
    Kind kind;
    Failure failure;
    const char* devicePath;
  };
  const Expected expected[] = {
      {"COM200", Kind::NotOpened, Failure::OpenInProcess, "/dev/ttyX"},
      {"COM64", Kind::NotOpened, Failure::PermissionDenied, "/dev/ttyUSB31"},
      // Two bytes at once are never read, but they are an answer all the same:
      // one out of step.
      {"COM50", Kind::OutOfStep, Failure::None, "/dev/ttyUSB17"},
      {"COM40", Kind::NotAProgrammer, Failure::None, "/dev/ttyUSB7"},
      {"COM3", Kind::Silent, Failure::None, "/dev/ttyS2"},
  };
  const auto& outcomes = link.SearchOutcomes();
  ASSERT_EQ(outcomes.size(), std::size(expected));
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(expected[i].comName);
    EXPECT_EQ(outcomes[i].comName, expected[i].comName);
    EXPECT_EQ(outcomes[i].kind, expected[i].kind);
    EXPECT_EQ(outcomes[i].failure.kind, expected[i].failure);
    EXPECT_EQ(outcomes[i].failure.devicePath, expected[i].devicePath);
  }
  EXPECT_EQ(outcomes[0].failure.pid, 812);
  EXPECT_EQ(outcomes[0].failure.processName, "ModemManager");
  EXPECT_EQ(outcomes[1].failure.error, 13);

  ports->SetDevice("COM3", &device);
  link.FindProgrammer();
  ASSERT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  EXPECT_TRUE(link.SearchOutcomes().empty());
}

TEST_F(LinkTest, ASearchWithNoPortAtAllHasNothingToTell) {
  link.FindProgrammer();
  EXPECT_TRUE(link.SearchOutcomes().empty());
}

// A port that opens with less protection from other programs than usual (no
// lock file of its own, holders the look could not see) is told, with what
// its open said, before the handshake's first byte goes to it, by the whole
// search and by the search of a named port alike; a port that opens as
// usual, and the connection a later search finds still open, are not told.
TEST_F(LinkTest, APortOpenedWithLessProtectionIsToldBeforeItsHandshake) {
  os::PortFailure unlocked;
  unlocked.devicePath = "/dev/ttyUSB0";
  unlocked.withoutLock = true;
  unlocked.lockFile = "/run/lock/LCK..ttyUSB0";
  os::PortFailure unseen;
  unseen.devicePath = "/dev/ttyS2";
  unseen.unseenProcesses = 12;
  struct Told {
    std::string port;
    os::PortFailure opened;
    std::size_t sentBefore;
  };
  std::vector<Told> told;
  link.SetOpenedNotice([&](const std::string& port, const os::PortFailure& opened) {
    told.push_back({port, opened, ports->Sent().size()});
  });
  ports->AddPort("COM100");  // opens as usual; nothing answers
  ports->AddPort("COM33");
  ports->SetOpenedFailure("COM33", unlocked);
  ports->AddPort("COM3", &device);
  ports->SetOpenedFailure("COM3", unseen);

  link.FindProgrammer();
  ASSERT_EQ(link.OperationStatus(), programmer_link::StatusOk);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].port, "COM33");
  EXPECT_EQ(told[0].opened.lockFile, "/run/lock/LCK..ttyUSB0");
  EXPECT_TRUE(told[0].opened.withoutLock);
  EXPECT_EQ(Identified(ports->Sent(), told[0].sentBefore), (Names{"COM33", "COM3"}));
  EXPECT_EQ(told[1].port, "COM3");
  EXPECT_EQ(told[1].opened.unseenProcesses, 12);
  EXPECT_EQ(Identified(ports->Sent(), told[1].sentBefore), Names{"COM3"});

  link.FindProgrammer();  // on the connection still open
  EXPECT_EQ(told.size(), 2u);

  link.FindProgrammerAt("COM33");
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[2].port, "COM33");
  EXPECT_EQ(Identified(ports->Sent(), told[2].sentBefore), Names{"COM33"});
}

}  // namespace
}  // namespace linktest
