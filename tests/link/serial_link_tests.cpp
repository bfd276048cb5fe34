// The send primitives' DTR rule and transmit wait, the receive loop's polls,
// its services of the window system and time-out, and the identify exchange,
// over the fake port.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/link/link_fixture.h"

namespace linktest {
namespace {

using programmer_link::Exchange;
using testsupport::SentByte;

// The figures of the rule itself, not the link's constants, so that a
// changed constant shows.
constexpr int kPollsPerBurst = 1001;
constexpr int kTicksThatGoOn = 3;

TEST_F(LinkTest, CommandBytesLeaveWithDtrOffDataBytesLeaveDtrAlone) {
  ports->SetDtrAtOpen(true);
  ports->AddPort("COM7");
  ASSERT_TRUE(ports->Open(kPort, "COM7", programmer_link::kProgrammerLineSettings));
  link.SendDataByte(0x55);
  EXPECT_EQ(ports->DtrCalls(), 0);
  link.SendCommandByte(programmer_link::CmdDump);
  link.SendDataByte(0x56);
  EXPECT_EQ(ports->DtrCalls(), 1);
  EXPECT_EQ(ports->Sent(),
            (std::vector<SentByte>{
                {0x55, true, "COM7"}, {programmer_link::CmdDump, false, "COM7"}, {0x56, false, "COM7"}}));
}

TEST_F(LinkTest, SendsWaitForAnEmptyTransmitQueue) {
  ports->AddPort("COM7");
  ASSERT_TRUE(ports->Open(kPort, "COM7", programmer_link::kProgrammerLineSettings));
  ports->SetTransmitQueries(50);
  link.SendCommandByte(programmer_link::CmdDump);
  link.SendDataByte(programmer_link::HostAck);
  link.SendCommandByte(programmer_link::CmdEnd);
  EXPECT_EQ(ports->Sent().size(), 3u);
  EXPECT_FALSE(ports->WroteOverQueue());
}

// A whole dump through the loop: every byte is read with DTR raised before
// the handler sees it, the last one included; the data bytes go out with
// DTR on and the commands with DTR off.
TEST_F(LinkTest, DtrIsRaisedAfterEveryRead) {
  OpenProgrammer();
  std::vector<bool> dtrAtHandler;
  link.SendCommandByte(programmer_link::CmdDump);
  link.SetNoProgressTicks(0);
  link.ReceiveLoop([&](std::uint8_t) {
    dtrAtHandler.push_back(ports->Dtr(kPort));
    if (dtrAtHandler.size() == programmer_link::kDumpBytes) {
      link.SendCommandByte(programmer_link::CmdEnd);
      return Exchange::Ends;
    }
    link.SendDataByte(programmer_link::HostAck);
    return Exchange::GoesOn;
  });
  ASSERT_EQ(dtrAtHandler.size(), static_cast<std::size_t>(programmer_link::kDumpBytes));
  EXPECT_EQ(dtrAtHandler, std::vector<bool>(programmer_link::kDumpBytes, true));
  const auto& sent = ports->Sent();
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(programmer_link::kDumpBytes + 1));
  EXPECT_EQ(sent.front(), (SentByte{programmer_link::CmdDump, false, "COM3"}));
  EXPECT_EQ(sent.back(), (SentByte{programmer_link::CmdEnd, false, "COM3"}));
  for (std::size_t i = 1; i + 1 < sent.size(); ++i)
    ASSERT_EQ(sent[i], (SentByte{programmer_link::HostAck, true, "COM3"})) << i;
  EXPECT_FALSE(ports->Dtr(kPort));
}

// The identify exchange against each kind of answer: one byte out, with DTR
// off; only 0x7B counts. Silence ends at the fourth empty poll.
TEST_F(LinkTest, IdentifyAcceptsOnlyTheIdentifyReply) {
  struct Case {
    const char* what;
    bool silent;
    std::uint8_t reply;
    programmer_link::Status status;
  };
  const Case cases[] = {
      {"programmer", false, 0x7B, programmer_link::StatusOk},
      {"reply 0x7A", false, 0x7A, programmer_link::StatusNoAnswer},
      {"reply 0x7C", false, 0x7C, programmer_link::StatusNoAnswer},
      {"silence", true, 0x7B, programmer_link::StatusNoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::OwnedFakePorts fresh;
    programmer_link::Link freshLink(*fresh, host, image);
    long idlePolls = 0;
    fresh->SetIdlePollHook([&] {
      ++idlePolls;
      freshLink.NoProgressTick();
    });
    emulator::ProgrammerDevice answering;
    answering.FaultSettings().identifyReply = c.reply;
    if (c.silent) answering.FaultSettings().silentAfterBytes = 0;
    fresh->AddPort("COM3", &answering);
    ASSERT_TRUE(fresh->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
    freshLink.SetOperationStatus(programmer_link::StatusMismatch);

    freshLink.IdentifyProgrammer();

    EXPECT_EQ(freshLink.OperationStatus(), c.status);
    EXPECT_EQ(fresh->Sent(), (std::vector<SentByte>{{programmer_link::CmdIdentify, false, "COM3"}}));
    EXPECT_EQ(fresh->Dtr(kPort), !c.silent);  // raised by the read; a time-out leaves it
    EXPECT_EQ(idlePolls, c.silent ? kTicksThatGoOn + 1 : 0);
    EXPECT_EQ(fresh->Waiting(kPort), 0);
  }
}

TEST_F(LinkTest, TwoOrMoreBytesWaitingAreLeftUnreadAndTheExchangeTimesOut) {
  for (int waiting : {2, 3}) {
    SCOPED_TRACE(waiting);
    testsupport::OwnedFakePorts fresh;
    programmer_link::Link freshLink(*fresh, host, image);
    fresh->SetIdlePollHook([&] { freshLink.NoProgressTick(); });
    fresh->AddPort("COM3");
    ASSERT_TRUE(fresh->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
    fresh->PutInput(kPort, std::vector<std::uint8_t>(waiting, programmer_link::IdentifyReply));
    freshLink.IdentifyProgrammer();
    EXPECT_EQ(freshLink.OperationStatus(), programmer_link::StatusNoAnswer);
    EXPECT_EQ(fresh->Waiting(kPort), waiting);
  }
  // The same from a device that puts two answers at once.
  device.FaultSettings().twoBytesAtOnce = true;
  OpenProgrammer();
  link.IdentifyProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Waiting(kPort), 2);
}

// Nothing purges the input: a byte left from before answers the next command.
TEST_F(LinkTest, AByteLeftInTheInputIsTakenAsTheAnswer) {
  ports->AddPort("COM3");
  ASSERT_TRUE(ports->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  ports->PutInput(kPort, {programmer_link::IdentifyReply});
  link.IdentifyProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusOk);
}

TEST_F(LinkTest, TicksAtThreeGoOnAtFourGiveUp) {
  ports->AddPort("COM3");
  ASSERT_TRUE(ports->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  long idlePolls = 0;
  ports->SetIdlePollHook([&] {
    if (idlePolls == 0) link.SetNoProgressTicks(kTicksThatGoOn);
    if (idlePolls == 2500) link.SetNoProgressTicks(kTicksThatGoOn + 1);
    ++idlePolls;
  });
  bool handled = false;
  link.ReceiveLoop([&](std::uint8_t) {
    handled = true;
    return Exchange::Ends;
  });
  EXPECT_FALSE(handled);
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Polls(), 2501);
  // A wait before each poll: every empty poll but the last one goes on to a
  // wait.
  EXPECT_EQ(host.Services().size(), 2501u);
}

TEST_F(LinkTest, WithTheProgrammerPortClosedNothingIsWritten) {
  ports->AddPort("COM3", &device);
  link.IdentifyProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_TRUE(ports->Sent().empty());
  EXPECT_EQ(device.BytesReceived(), 0);
}

// A dump whose line breaks (as breakLine does) once 100 device bytes came,
// through the time-out; gives the count of bytes received.
int DumpThatBreaksAfter100Bytes(programmer_link::Link& link, const std::function<void()>& breakLine) {
  link.SendCommandByte(programmer_link::CmdDump);
  link.SetNoProgressTicks(0);
  int received = 0;
  link.ReceiveLoop([&](std::uint8_t) {
    if (++received == 100) breakLine();
    link.SendDataByte(programmer_link::HostAck);
    return Exchange::GoesOn;
  });
  return received;
}

// A vanished device makes the transmit queue count -1: the sends go on at
// once instead of waiting for a queue that never drains, and the exchange
// ends through the time-out.
TEST_F(LinkTest, AVanishedDeviceEndsInTheTimeOutWithoutHanging) {
  OpenProgrammer();
  int received = DumpThatBreaksAfter100Bytes(link, [&] {
    ports->SetTransmitQueries(1 << 30);
    ports->Vanish(kPort);
  });
  EXPECT_EQ(received, 100);
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Sent().size(), 101u);
  EXPECT_FALSE(ports->KeptWaitingAfterAnError());
}

// A transmit queue that never drains (a stuck adapter): each send gives up
// waiting after the line's write time-out for one byte and writes its byte
// behind the queue, so the identify and a dump stuck after 100 bytes both end
// with StatusNoAnswer through the time-out instead of freezing.
TEST_F(LinkTest, AStuckTransmitQueueEndsInTheTimeOutWithoutHanging) {
  OpenProgrammer();
  ports->StickTransmitQueue();
  link.IdentifyProgrammer();
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Sent().size(), 1u);
  EXPECT_EQ(device.BytesReceived(), 0);
}

TEST_F(LinkTest, AQueueThatSticksMidDumpEndsInTheTimeOut) {
  OpenProgrammer();
  int received = DumpThatBreaksAfter100Bytes(link, [&] { ports->StickTransmitQueue(); });
  EXPECT_EQ(received, 100);
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports->Sent().size(), 101u);
  EXPECT_EQ(device.BytesReceived(), 100);
}

// Runs a dump of `bytes` device bytes through the loop, the counter set to
// 0 after every byte received, as the dump transaction does.
void RunDump(programmer_link::Link& link, int bytes) {
  link.SendCommandByte(programmer_link::CmdDump);
  link.SetNoProgressTicks(0);
  int received = 0;
  link.ReceiveLoop([&](std::uint8_t) {
    link.SetNoProgressTicks(0);
    if (++received == bytes) {
      link.SendCommandByte(programmer_link::CmdEnd);
      return Exchange::Ends;
    }
    link.SendDataByte(programmer_link::HostAck);
    return Exchange::GoesOn;
  });
}

// The polls before which the host is asked to service the window system are
// the places of the event waits: one before the first poll, one after every
// poll that finds nothing (so the host sleeps while the device works), and
// one after 1001 polls in a row that each found a byte (so a device that
// keeps up still leaves the dialog painted). Each watches the port's input;
// these ports give none to watch, so each lasts 1 ms at most (one on a port
// that gives an input to watch may last a period of the no-progress timer:
// the test after this one).
TEST_F(LinkTest, AnEventWaitFollowsEveryEmptyPollAndEveryBurstOf1001PollsThatFoundAByte) {
  struct Case {
    const char* what;
    int bytes;
    std::function<int(long answer)> emptyPollsBefore;
    long polls;
    std::vector<long> pollsAtService;
  };
  const Case cases[] = {
      {"every answer at once: only the bursts",
       programmer_link::kDumpBytes,
       [](long) { return 0; },
       programmer_link::kDumpBytes,
       {0, kPollsPerBurst, 2 * kPollsPerBurst, 3 * kPollsPerBurst, 4 * kPollsPerBurst}},
      {"every answer after two empty polls: a wait after each of them",
       5,
       [](long) { return 2; },
       15,
       {0, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14}},
      // The burst after 1001 polls that found a byte is cut short by the
      // empty poll before answer 1500; the next burst starts at the wait
      // after it, with its own 1001 polls.
      {"at once but for one answer that comes after an empty poll",
       2600,
       [](long answer) { return answer == 1500 ? 1 : 0; },
       2601,
       {0, kPollsPerBurst, 1501, 1501 + kPollsPerBurst}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::OwnedFakePorts fresh;
    testsupport::RecordingLinkHost recording;
    emulator::ProgrammerDevice fresher;
    programmer_link::Link freshLink(*fresh, recording, image);
    fresh->SetIdlePollHook([&] { freshLink.NoProgressTick(); });
    fresh->SetEmptyPollsBeforeAnswer(c.emptyPollsBefore);
    fresh->AddPort("COM3", &fresher);
    ASSERT_TRUE(fresh->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
    std::vector<long> pollsAtService;
    recording.SetServiceHook([&] { pollsAtService.push_back(fresh->Polls()); });
    freshLink.SetOperationStatus(programmer_link::StatusOk);

    RunDump(freshLink, c.bytes);

    EXPECT_EQ(freshLink.OperationStatus(), programmer_link::StatusOk);
    EXPECT_EQ(fresher.BytesReceived(), c.bytes + 1);  // the acknowledgements and CmdEnd
    EXPECT_EQ(fresh->Polls(), c.polls);
    EXPECT_EQ(pollsAtService, c.pollsAtService);
    const testsupport::ServiceCall wait{1, fresh->WatchedInput(kPort).handle};
    EXPECT_EQ(recording.Services(), std::vector<testsupport::ServiceCall>(c.pollsAtService.size(), wait));
  }
}

// On a port that gives an input to watch, the device's answer ends the
// wait: the host sleeps once a turn, for at most a period of the
// no-progress timer (whose tick ends the wait as well), watching it.
TEST_F(LinkTest, OnAPortWithAnInputToWatchTheWaitLastsUntilTheAnswerOrTheTick) {
  testsupport::OwnedFakePorts fresh;
  testsupport::RecordingLinkHost recording;
  emulator::ProgrammerDevice fresher;
  programmer_link::Link freshLink(*fresh, recording, image);
  fresh->SetIdlePollHook([&] { freshLink.NoProgressTick(); });
  fresh->SetEmptyPollsBeforeAnswer([](long) { return 1; });
  const os::InputToWatch watched{42};  // never waited on: the host records
  fresh->SetWatchedInput(watched);
  fresh->AddPort("COM3", &fresher);
  ASSERT_TRUE(fresh->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  freshLink.SetOperationStatus(programmer_link::StatusOk);

  RunDump(freshLink, 3);

  EXPECT_EQ(freshLink.OperationStatus(), programmer_link::StatusOk);
  // One before the first poll, one after each empty poll.
  const testsupport::ServiceCall wait{programmer_link::kNoProgressTimerPeriodMs, watched.handle};
  EXPECT_EQ(recording.Services(), std::vector<testsupport::ServiceCall>(4, wait));
}

}  // namespace
}  // namespace linktest
