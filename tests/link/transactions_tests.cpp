// The dump and programming transactions against the emulated device on a
// fake port: their bytes on the wire, their outcomes, what they do to the
// image, and what they show through the link's host: the phase text, the
// progress, and the image after a read.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "emulator/programmer_device.h"
#include "image/chip_image.h"
#include "link/serial_link.h"
#include "link/transactions.h"
#include "objects/objects.h"
#include "tests/link/link_fixture.h"
#include "tests/support/fake_port.h"
#include "tests/support/recording_link_host.h"

namespace {

using image::ChipBytes;
using programmer_link::Status;
using testsupport::SentByte;
using Calls = std::vector<std::string>;

// 0xFF in each byte is the state the blank check accepts and the one any image can be programmed
// over.
ChipBytes Erased() {
  ChipBytes bytes;
  bytes.fill(0xFF);
  return bytes;
}

// The values repeat after 256 addresses, and within such a stretch no two are alike, since 7 is
// odd. Byte 0 is 3 and byte 2047 is 14332 mod 256 = 252, so neither is 0x00; the cases that put
// 0x00 at the first or last address rely on that to make a difference.
ChipBytes Pattern() {
  ChipBytes bytes;
  for (int i = 0; i < image::kChipSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// The transaction's last two display calls put the bar back to 0 and empty
// the phase text.
void ExpectCleared(const testsupport::RecordingLinkHost& host) {
  EXPECT_EQ(host.ProgressValue(), 0);
  EXPECT_EQ(host.PhaseText(), "");
  const Calls& calls = host.DisplayCalls();
  // Guards the step back from end() below. The assertion returns from this helper only, and the
  // calling test goes on.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(Calls(calls.end() - 2, calls.end()), (Calls{"value 0", "phase "}));
}

// The programmer on COM3, its silence timed out by ticking the counter by
// hand on each empty poll, and the recording host.
class TransactionTest : public linktest::LinkTest {
 protected:
  // Each test starts with the port already open, so the transactions run without a search and the
  // log of sent bytes holds no identify exchange.
  void SetUp() override { OpenProgrammer(); }

  // The transactions return nothing; their outcome is the status they leave in the link, read
  // straight after the call.
  Status Run(void (programmer_link::Link::*transaction)()) {
    (link.*transaction)();
    return link.OperationStatus();
  }

  // Bytes the host sent, with DTR, and nothing of the port's name.
  std::vector<std::pair<int, bool>> Wire() const {
    // The port's log grows over the whole test, so checks of the complete wire fit only a test
    // that runs a single transaction. Values are widened to int, which is why the expectations
    // cast the command codes to int.
    std::vector<std::pair<int, bool>> wire;
    for (const SentByte& sent : ports->Sent()) wire.emplace_back(sent.value, sent.dtr);
    return wire;
  }

  // Looks at the last byte logged, whichever transaction sent it. In a loop the answer is about
  // the current round because each transaction sends at least its command byte first.
  bool Ended() const {
    return !ports->Sent().empty() && ports->Sent().back().value == programmer_link::CmdEnd;
  }
};

// What each dump operation makes of a chip and an image.
TEST_F(TransactionTest, DumpOperationsJudgeChipAgainstImage) {
  struct Case {
    const char* what;
    ChipBytes chip;
    ChipBytes image;
    void (programmer_link::Link::*transaction)();
    Status expected;
  };
  // Takes the array by value, so each case alters its own copy.
  auto with = [](ChipBytes bytes, int address, std::uint8_t value) {
    bytes[address] = value;
    return bytes;
  };
  // CheckProgrammable passes when programming would only have to turn 1 bits into 0. Over a chip
  // byte 0x0F, 0x0E clears bit 0 and passes, while 0x1F would need bit 4 to go from 0 to 1 and is
  // a mismatch. The differing bytes at 0 and 2047 show that the comparison reaches both ends of
  // the chip.
  const Case cases[] = {
      {"erased blank check", Erased(), Erased(), &programmer_link::Link::BlankCheckChip,
       programmer_link::StatusOk},
      {"erased programmable", Erased(), Erased(), &programmer_link::Link::CheckProgrammable,
       programmer_link::StatusOk},
      {"erased compare", Erased(), Erased(), &programmer_link::Link::CompareChip, programmer_link::StatusOk},
      {"one byte not blank", with(Erased(), 1000, 0xFE), Erased(), &programmer_link::Link::BlankCheckChip,
       programmer_link::StatusMismatch},
      {"0x0F over 0x0F", with(Erased(), 5, 0x0F), with(Erased(), 5, 0x0F),
       &programmer_link::Link::CheckProgrammable, programmer_link::StatusOk},
      {"0x0E over 0x0F", with(Erased(), 5, 0x0F), with(Erased(), 5, 0x0E),
       &programmer_link::Link::CheckProgrammable, programmer_link::StatusOk},
      {"0x1F over 0x0F", with(Erased(), 5, 0x0F), with(Erased(), 5, 0x1F),
       &programmer_link::Link::CheckProgrammable, programmer_link::StatusMismatch},
      {"anything over erased", Erased(), Pattern(), &programmer_link::Link::CheckProgrammable,
       programmer_link::StatusOk},
      {"image already there", Pattern(), Pattern(), &programmer_link::Link::CheckProgrammable,
       programmer_link::StatusOk},
      {"same compare", Pattern(), Pattern(), &programmer_link::Link::CompareChip, programmer_link::StatusOk},
      {"same verify", Pattern(), Pattern(), &programmer_link::Link::VerifyProgrammed,
       programmer_link::StatusOk},
      {"last byte differs compare", with(Pattern(), 2047, 0x00), Pattern(),
       &programmer_link::Link::CompareChip, programmer_link::StatusMismatch},
      {"first byte differs verify", with(Pattern(), 0, 0x00), Pattern(),
       &programmer_link::Link::VerifyProgrammed, programmer_link::StatusMismatch},
  };
  for (const Case& c : cases) {
    device.Chip().Load(c.chip);
    // The link works on the fixture's image itself, so it is set anew for each case and compared
    // with the case's copy afterwards.
    image = c.image;
    EXPECT_EQ(Run(c.transaction), c.expected) << c.what;
    EXPECT_TRUE(Ended()) << c.what;
    ExpectCleared(host);
    EXPECT_EQ(image, c.image) << c.what << ": only a read changes the image";
    EXPECT_TRUE(host.ShownImages().empty()) << c.what << ": and only a read shows it";
    // The chip's contents are kept on a mismatch too: the dump was complete and its two copies
    // agreed, whatever the verdict on them.
    EXPECT_EQ(link.ChipRead(), std::optional<ChipBytes>(c.chip)) << c.what << ": the chip as judged";
  }
}

TEST_F(TransactionTest, CopiesThatDifferOnlyAtTheLastAddressAreUnstable) {
  device.Chip().Load(Pattern());
  // A dump carries the chip twice, 2 * 2048 = 4096 bytes. With the difference at the last address,
  // only a comparison that runs to the very end finds it.
  device.FaultSettings().secondCopyDiffersAt = 2047;
  // The image equals the chip, so compare and verify would pass if the copies agreed. The blank
  // check would report a mismatch on this chip, so its result shows that instability outranks the
  // verdict.
  image = Pattern();
  using programmer_link::Link;
  for (auto transaction : {&Link::CompareChip, &Link::BlankCheckChip, &Link::CheckProgrammable,
                           &programmer_link::Link::VerifyProgrammed}) {
    EXPECT_EQ(Run(transaction), programmer_link::StatusUnstable);
    EXPECT_TRUE(Ended());  // the dump was complete
    EXPECT_FALSE(link.ChipRead().has_value()) << "an unstable dump tells nothing of the chip";
  }
  // Now the image differs from the chip, so a read that stored the unstable dump would show.
  image = Erased();
  EXPECT_EQ(Run(&programmer_link::Link::ReadChip), programmer_link::StatusUnstable);
  EXPECT_EQ(image, Erased());
  EXPECT_TRUE(host.ShownImages().empty());
  ExpectCleared(host);
}

// The image is shown once, holding the chip, while the phase and the full
// bar still stand; clearing them comes after.
TEST_F(TransactionTest, ReadTakesTheChipIntoImageAndShowsIt) {
  device.Chip().Load(Pattern());
  EXPECT_EQ(Run(&programmer_link::Link::ReadChip), programmer_link::StatusOk);
  EXPECT_EQ(image, Pattern());
  EXPECT_EQ(host.ShownImages(), std::vector<ChipBytes>{Pattern()});
  const Calls& calls = host.DisplayCalls();
  ASSERT_GE(calls.size(), 4u);
  // 4096 is the full bar, reached with the last dump byte. The image must come between that and
  // the clearing.
  EXPECT_EQ(Calls(calls.end() - 4, calls.end()), (Calls{"value 4096", "image read", "value 0", "phase "}));
  ExpectCleared(host);
}

TEST_F(TransactionTest, DumpSpeaksInLockStep) {
  EXPECT_EQ(Run(&programmer_link::Link::BlankCheckChip), programmer_link::StatusOk);
  auto wire = Wire();
  // CmdDump, 4095 acknowledgements and CmdEnd: the 4096th dump byte is answered by CmdEnd in place
  // of an acknowledgement.
  ASSERT_EQ(wire.size(), 4097u);
  EXPECT_EQ(wire.front(), std::make_pair(int(programmer_link::CmdDump), false));
  for (std::size_t i = 1; i < 4096; ++i)
    ASSERT_EQ(wire[i], std::make_pair(int(programmer_link::HostAck), true)) << i;
  EXPECT_EQ(wire.back(), std::make_pair(int(programmer_link::CmdEnd), false));
}

TEST_F(TransactionTest, DeviceSilentAfterDumpByte99TimesOutWithoutEnd) {
  // CmdDump and 99 acknowledgements get dump bytes 0 to 99; then silence.
  device.FaultSettings().silentAfterBytes = 100;
  // A phase text from before the transaction must not come back: the text ends up empty, not
  // restored.
  host.ShowPhaseText("before");
  image = Pattern();
  EXPECT_EQ(Run(&programmer_link::Link::ReadChip), programmer_link::StatusNoAnswer);
  EXPECT_FALSE(Ended());
  // CmdDump and 100 acknowledgements. The last one, for dump byte 99, is the byte that gets no
  // answer.
  EXPECT_EQ(ports->Sent().size(), 101u);
  ExpectCleared(host);
  EXPECT_EQ(image, Pattern());
  EXPECT_TRUE(host.ShownImages().empty());
  EXPECT_FALSE(link.ChipRead().has_value());
}

TEST_F(TransactionTest, ProgressRunsOverTheDumpAndTheProgrammingRun) {
  struct Case {
    void (programmer_link::Link::*transaction)();
    int maximum;
    int first;  // the value when the host answers the first device byte
    const char* phase;
  } cases[] = {
      {&programmer_link::Link::ReadChip, 4096, 1, "Ну, понеслась родимая…"},
      {&programmer_link::Link::CompareChip, 4096, 1, "Секундочку"},
      {&programmer_link::Link::BlankCheckChip, 4096, 1, "Проверка на чистоту, идет"},
      {&programmer_link::Link::CheckProgrammable, 4096, 1, "Ну, понеслась родимая…"},
      {&programmer_link::Link::VerifyProgrammed, 4096, 1, "Еще немного"},
      {&programmer_link::Link::ProgramChip, 2048, 0, "Ждёмс"},
  };
  // A new host for each case starts with an empty call list, so the first two calls checked below
  // belong to this transaction. The port and the image are shared.
  for (const Case& c : cases) {
    testsupport::RecordingLinkHost caseHost;
    programmer_link::Link caseLink(*ports, caseHost, image);
    // The value and the phase as each host byte after the command goes out.
    std::vector<int> values;
    // Sets, so that a maximum or phase that changed midway would leave more than one entry.
    std::set<int> maxima;
    std::set<std::string> phases;
    bool command = true;
    ports->SetWriteHook([&](std::uint8_t) {
      // The first write is the command, sent before any device byte came; exchange clears the flag
      // and skips just that one.
      if (std::exchange(command, false)) return;
      values.push_back(caseHost.ProgressValue());
      maxima.insert(caseHost.ProgressMaximum());
      phases.insert(caseHost.PhaseText());
    });
    (caseLink.*c.transaction)();
    // The hook refers to this round's locals and must be gone before they are.
    ports->SetWriteHook(nullptr);
    EXPECT_EQ(maxima, std::set<int>{c.maximum});
    EXPECT_EQ(phases, std::set<std::string>{c.phase});
    // A dump gives 4096 values, 1 to 4096: 4095 acknowledgements and CmdEnd. Programming gives
    // 2049, 0 to 2048, because the device answers CmdProgram before any image byte has gone out.
    std::vector<int> expected(c.maximum - c.first + 1);
    std::iota(expected.begin(), expected.end(), c.first);  // up to the maximum, by one
    EXPECT_EQ(values, expected) << c.phase;
    // The range and the phase are set first, in that order, before any value.
    const Calls& calls = caseHost.DisplayCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 2),
              (Calls{"maximum " + std::to_string(c.maximum), std::string("phase ") + c.phase}));
    ExpectCleared(caseHost);
    // The maximum is not reset.
    EXPECT_EQ(caseHost.ProgressMaximum(), c.maximum);
  }
}

TEST_F(TransactionTest, ProgrammingSendsTheImageByteByByte) {
  image = Pattern();
  EXPECT_EQ(Run(&programmer_link::Link::ProgramChip), programmer_link::StatusOk);
  auto wire = Wire();
  // CmdProgram, the 2048 image bytes and CmdEnd.
  ASSERT_EQ(wire.size(), 2050u);
  EXPECT_EQ(wire.front(), std::make_pair(int(programmer_link::CmdProgram), false));
  for (int i = 0; i < image::kChipSize; ++i)
    ASSERT_EQ(wire[i + 1], std::make_pair(int(Pattern()[i]), true)) << i;
  EXPECT_EQ(wire.back(), std::make_pair(int(programmer_link::CmdEnd), false));
  EXPECT_EQ(device.Chip().Contents(), Pattern());
  ExpectCleared(host);
}

TEST_F(TransactionTest, ProgrammingOutcomes) {
  // Answers count from 0, and answer 0 is the one to CmdProgram. Refusal at answer 10 thus comes
  // after the command and image bytes 0 to 9, 11 bytes sent. A device silent after 500 bytes
  // leaves the 501st unanswered. Neither a refusal nor a time-out is followed by CmdEnd, while an
  // odd answer to the last image byte still counts as success.
  struct Case {
    const char* what;
    void (*fault)(emulator::Faults&);
    Status expected;
    std::size_t bytesSent;
    bool ended;
  } cases[] = {
      {"refused at once", [](emulator::Faults& f) { f.refusedProgramAnswer = 0; },
       programmer_link::StatusMismatch, 1, false},
      {"refused after byte 9", [](emulator::Faults& f) { f.refusedProgramAnswer = 10; },
       programmer_link::StatusMismatch, 11, false},
      {"last answer not an acknowledgement", [](emulator::Faults& f) { f.finalAnswer = 0x00; },
       programmer_link::StatusOk, 2050, true},
      {"silent while programming", [](emulator::Faults& f) { f.silentAfterBytes = 500; },
       programmer_link::StatusNoAnswer, 501, false},
  };
  for (const Case& c : cases) {
    emulator::ProgrammerDevice faulty;
    c.fault(faulty.FaultSettings());
    // Exchanges the device behind the port that SetUp opened, so each case meets a device with its
    // own fault alone.
    ports->SetDevice("COM3", &faulty);
    // The log still holds the earlier cases' bytes, so the count is taken as a difference.
    std::size_t before = ports->Sent().size();
    image = Pattern();
    // Gives the link a chip reading to lose; without it the check below would pass even if
    // programming left the reading alone. It must be gone even when the device refuses at once.
    link.SetChipRead(Erased());
    EXPECT_EQ(Run(&programmer_link::Link::ProgramChip), c.expected) << c.what;
    EXPECT_FALSE(link.ChipRead().has_value()) << c.what << ": programming changes the chip";
    EXPECT_EQ(ports->Sent().size() - before, c.bytesSent) << c.what;
    EXPECT_EQ(Ended(), c.ended) << c.what;
    ExpectCleared(host);
  }
}

}  // namespace
