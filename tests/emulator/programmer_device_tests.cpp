// The device model: the three exchanges over the 2716 chip, with DTR (in
// process) and without it (on a pseudo-terminal), and every settable fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "emulator/programmer_device.h"
#include "link/protocol.h"

namespace {

using emulator::Answer;
using emulator::ProgrammerDevice;
using Bytes = std::vector<std::uint8_t>;

constexpr bool kCommand = false;  // DTR off
constexpr bool kData = true;      // DTR on

// A chip whose byte at address a is a mixed pattern, so copies can be told apart.
emulator::Chip2716::Bytes Pattern() {
  emulator::Chip2716::Bytes bytes;
  for (int a = 0; a < image::kChipSize; ++a) bytes[a] = static_cast<std::uint8_t>(a * 7 + a / 256);
  return bytes;
}

// The whole dump as the host runs it: CmdDump, 4095 HostAck, CmdEnd.
Bytes RunDump(ProgrammerDevice& device, bool withDtr) {
  auto send = [&](std::uint8_t byte, bool dtr) {
    return withDtr ? device.Receive(byte, dtr) : device.Receive(byte);
  };
  Bytes received = send(programmer_link::CmdDump, kCommand).bytes;
  for (int i = 1; i < programmer_link::kDumpBytes; ++i) {
    Bytes answer = send(programmer_link::HostAck, kData).bytes;
    received.insert(received.end(), answer.begin(), answer.end());
  }
  EXPECT_TRUE(send(programmer_link::CmdEnd, kCommand).bytes.empty());
  return received;
}

// The programming run as the host runs it: CmdProgram, then image bytes as
// long as each answer before one is DeviceAck, and CmdEnd only after all
// 2048; gives the answers (2049 for a whole run).
Bytes RunProgram(ProgrammerDevice& device, const emulator::Chip2716::Bytes& image, bool withDtr) {
  auto send = [&](std::uint8_t byte, bool dtr) {
    return withDtr ? device.Receive(byte, dtr) : device.Receive(byte);
  };
  Bytes answers = send(programmer_link::CmdProgram, kCommand).bytes;
  for (std::uint8_t byte : image) {
    if (answers != Bytes(answers.size(), programmer_link::DeviceAck)) return answers;  // refused
    Bytes answer = send(byte, kData).bytes;
    answers.insert(answers.end(), answer.begin(), answer.end());
  }
  EXPECT_TRUE(send(programmer_link::CmdEnd, kCommand).bytes.empty());
  return answers;
}

Bytes Twice(const emulator::Chip2716::Bytes& chip) {
  Bytes both(chip.begin(), chip.end());
  both.insert(both.end(), chip.begin(), chip.end());
  return both;
}

TEST(Chip2716, StartsErasedAndProgrammingOnlyClearsBits) {
  emulator::Chip2716 chip;
  for (int a = 0; a < image::kChipSize; ++a) ASSERT_EQ(chip.Read(a), 0xFF);
  chip.Program(5, 0x0F);
  EXPECT_EQ(chip.Read(5), 0x0F);
  chip.Program(5, 0xF1);  // bits 4-7 stay 0, bit 0 stays 1
  EXPECT_EQ(chip.Read(5), 0x01);
  EXPECT_EQ(chip.Read(4), 0xFF);
}

TEST(ProgrammerDevice, IdentifyAnswersTheReplyOrTheFaultsOne) {
  ProgrammerDevice device;
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify, kCommand).bytes, Bytes{0x7B});
  device.FaultSettings().identifyReply = 0x7A;
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify, kCommand).bytes, Bytes{0x7A});
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify).bytes, Bytes{0x7A});
}

// Both ways of telling commands from data give the same dump and programming run.
class BothLines : public ::testing::TestWithParam<bool> {};

TEST_P(BothLines, DumpSendsTheChipTwiceOneByteAHostByte) {
  ProgrammerDevice device;
  device.Chip().Load(Pattern());
  EXPECT_EQ(RunDump(device, GetParam()), Twice(Pattern()));
  EXPECT_FALSE(device.InTransaction());
}

TEST_P(BothLines, ProgramAcknowledgesEveryByteAndAndsItIntoTheChip) {
  ProgrammerDevice device;
  emulator::Chip2716::Bytes before;
  before.fill(0xF0);
  device.Chip().Load(before);
  // Every value, commands among them, in the image.
  emulator::Chip2716::Bytes image;
  for (int a = 0; a < image::kChipSize; ++a) image[a] = static_cast<std::uint8_t>(a);
  Bytes answers = RunProgram(device, image, GetParam());
  EXPECT_EQ(answers, Bytes(image::kChipSize + 1, programmer_link::DeviceAck));
  for (int a = 0; a < image::kChipSize; ++a) ASSERT_EQ(device.Chip().Read(a), image[a] & 0xF0) << a;
  EXPECT_FALSE(device.InTransaction());
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify, kCommand).bytes, Bytes{0x7B});
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDtr, BothLines, ::testing::Values(true, false));

TEST(ProgrammerDevice, CopiesDifferOnlyInTheSecondCopyAtTheAddress) {
  ProgrammerDevice device;
  device.Chip().Load(Pattern());
  device.FaultSettings().secondCopyDiffersAt = 2047;
  Bytes dump = RunDump(device, true);
  Bytes expected = Twice(Pattern());
  ASSERT_NE(dump[4095], expected[4095]);
  dump[4095] = expected[4095];
  EXPECT_EQ(dump, expected);
}

TEST(ProgrammerDevice, RefusedAnswerAndFinalAnswer) {
  struct Case {
    int refusedAnswer;  // -1: none
    std::uint8_t finalAnswer;
  };
  // The first answer, one in the middle, the last; and a chosen final answer.
  for (Case c : {Case{0, 0x01}, Case{7, 0x01}, Case{2048, 0x01}, Case{-1, 0x00}}) {
    ProgrammerDevice device;
    if (c.refusedAnswer >= 0) device.FaultSettings().refusedProgramAnswer = c.refusedAnswer;
    device.FaultSettings().finalAnswer = c.finalAnswer;
    emulator::Chip2716::Bytes image;
    image.fill(0x00);
    Bytes answers = RunProgram(device, image, true);
    // The host stops at the refusal: the answers end there.
    Bytes expected(c.refusedAnswer >= 0 ? c.refusedAnswer + 1 : image::kChipSize + 1,
                   programmer_link::DeviceAck);
    if (c.refusedAnswer == image::kChipSize || c.refusedAnswer < 0) expected.back() = c.finalAnswer;
    if (c.refusedAnswer >= 0) expected[c.refusedAnswer] = 0x00;
    EXPECT_EQ(answers, expected) << c.refusedAnswer;
    // The refused byte is left unprogrammed, and so is every byte after it.
    for (int a = std::max(c.refusedAnswer - 1, 0); c.refusedAnswer >= 0 && a < image::kChipSize; ++a) {
      ASSERT_EQ(device.Chip().Read(a), 0xFF) << c.refusedAnswer << " at " << a;
    }
    EXPECT_FALSE(device.InTransaction());
  }
}

// A refusal ends the programming run for the device too: the next
// operation's identify is a command, not an image byte, so a compare after
// a refused run finds the chip as the refusal left it. On a line without
// DTR this once programmed the identify byte into the chip.
TEST_P(BothLines, ARefusedRunIsOverAndTheNextOperationFindsTheChipUnchanged) {
  for (int refusedAnswer : {0, 1, 7, 2047}) {
    SCOPED_TRACE(refusedAnswer);
    ProgrammerDevice device;
    device.Chip().Load(Pattern());
    device.FaultSettings().refusedProgramAnswer = refusedAnswer;
    emulator::Chip2716::Bytes image;
    image.fill(0x00);
    Bytes answers = RunProgram(device, image, GetParam());
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(refusedAnswer + 1));
    emulator::Chip2716::Bytes refused = device.Chip().Contents();
    EXPECT_FALSE(device.InTransaction());

    auto send = [&](std::uint8_t byte) {
      return GetParam() ? device.Receive(byte, kCommand) : device.Receive(byte);
    };
    EXPECT_EQ(send(programmer_link::CmdIdentify).bytes, Bytes{programmer_link::IdentifyReply});
    EXPECT_EQ(RunDump(device, GetParam()), Twice(refused));
    EXPECT_EQ(device.Chip().Contents(), refused);
    // Only the bytes before the refused one were programmed.
    for (int a = 0; a < image::kChipSize; ++a) {
      ASSERT_EQ(refused[a], a < refusedAnswer - 1 ? 0x00 : Pattern()[a]) << a;
    }
  }
}

TEST(ProgrammerDevice, SilentAfterNBytesAnswersNothingEverAgain) {
  ProgrammerDevice device;
  device.FaultSettings().silentAfterBytes = 101;  // CmdDump and 100 HostAck
  Bytes dump = device.Receive(programmer_link::CmdDump, kCommand).bytes;
  for (int i = 0; i < 200; ++i) {
    Bytes answer = device.Receive(programmer_link::HostAck, kData).bytes;
    dump.insert(dump.end(), answer.begin(), answer.end());
  }
  EXPECT_EQ(dump.size(), 101u);
  EXPECT_TRUE(device.Receive(programmer_link::CmdIdentify, kCommand).bytes.empty());
  EXPECT_EQ(device.BytesReceived(), 202);
}

TEST(ProgrammerDevice, TwoBytesAtOnce) {
  ProgrammerDevice device;
  device.FaultSettings().twoBytesAtOnce = true;
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify, kCommand).bytes, (Bytes{0x7B, 0x7B}));
  EXPECT_TRUE(device.Receive(programmer_link::CmdEnd, kCommand).bytes.empty());
}

TEST(ProgrammerDevice, ACommandInTheMiddleOfATransactionStartsAfresh) {
  ProgrammerDevice device;
  device.Chip().Load(Pattern());
  device.Receive(programmer_link::CmdDump, kCommand);
  device.Receive(programmer_link::HostAck, kData);
  // The host timed out and starts its next search.
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify, kCommand).bytes, Bytes{0x7B});
  EXPECT_EQ(RunDump(device, true), Twice(Pattern()));

  device.Receive(programmer_link::CmdProgram, kCommand);
  device.Receive(0x00, kData);
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify, kCommand).bytes, Bytes{0x7B});
  EXPECT_EQ(device.Chip().Read(1), Pattern()[1]);  // programming stopped
}

TEST(ProgrammerDevice, WithoutDtrTheProtocolStateDecidesUntilAbandoned) {
  ProgrammerDevice device;
  device.Chip().Load(Pattern());
  device.Receive(programmer_link::CmdDump);
  // In a dump 0x01 is HostAck, whatever the host meant by it.
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify).bytes, Bytes{Pattern()[1]});
  device.Abandon();
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify).bytes, Bytes{0x7B});
  // CmdEnd ends a dump that is still under way.
  device.Receive(programmer_link::CmdDump);
  EXPECT_TRUE(device.Receive(programmer_link::CmdEnd).bytes.empty());
  EXPECT_FALSE(device.InTransaction());
}

TEST(ProgrammerDevice, DataOutsideATransactionGetsNoAnswer) {
  ProgrammerDevice device;
  EXPECT_TRUE(device.Receive(programmer_link::HostAck, kData).bytes.empty());
  RunDump(device, true);
  device.Receive(programmer_link::CmdDump, kCommand);
  for (int i = 1; i < programmer_link::kDumpBytes; ++i) device.Receive(programmer_link::HostAck, kData);
  EXPECT_TRUE(device.Receive(programmer_link::HostAck, kData).bytes.empty());  // past byte 4095
}

TEST(ProgrammerDevice, ReportsWireTimeAndProgrammingPulse) {
  ProgrammerDevice device;
  device.PacingSettings() = {1042, 500};
  EXPECT_EQ(device.Receive(programmer_link::CmdIdentify, kCommand).busyMicroseconds, 2 * 1042);
  EXPECT_EQ(device.Receive(programmer_link::CmdProgram, kCommand).busyMicroseconds, 2 * 1042);
  EXPECT_EQ(device.Receive(0x55, kData).busyMicroseconds, 2 * 1042 + 500);
  EXPECT_EQ(device.Receive(programmer_link::CmdEnd, kCommand).busyMicroseconds, 0);
}

}  // namespace
