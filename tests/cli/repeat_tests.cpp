// program --repeat: the operator's answers, the loop over chips, the batch's
// status and its closing lines, and whole batches run on the emulated
// device with a new chip put in at each answer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/repeat.h"
#include "cli/run_log.h"
#include "emulator/programmer_device.h"
#include "link/protocol.h"
#include "os/termination.h"
#include "tests/support/fake_port.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_state.h"
#include "tests/support/temp_dir.h"

namespace {

using cli::Answer;
using cli::ChipResult;
using Lines = std::vector<std::string>;

TEST(RepeatAnswers, EnterGoesOnQStopsAnythingElseAsksAgain) {
  const struct {
    const char* line;
    Answer answer;
  } cases[] = {
      {"", Answer::NextChip},   {" \r", Answer::NextChip}, {"q", Answer::Stop},      {"Q", Answer::Stop},
      {" q \r", Answer::Stop},  {"й", Answer::Stop},       {"Й", Answer::Stop},      {"qq", Answer::Unclear},
      {"y", Answer::Unclear},   {"next", Answer::Unclear}, {"q x", Answer::Unclear}, {"\x1a", Answer::Stop},
      {"\x1a\r", Answer::Stop},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::AnswerOf(c.line), c.answer) << '"' << c.line << '"';
}

// A stream handed out a few bytes at a time, then its end or a failure.
cli::AnswerLines::Read Stream(std::string bytes, std::size_t piece, bool fails = false) {
  auto left = std::make_shared<std::string>(std::move(bytes));
  return [=](void* buffer, std::size_t count) -> std::int64_t {
    if (left->empty()) return fails ? -1 : 0;
    const std::size_t n = std::min({count, piece, left->size()});
    std::memcpy(buffer, left->data(), n);
    left->erase(0, n);
    return static_cast<std::int64_t>(n);
  };
}

std::vector<std::string> AllLines(cli::AnswerLines& lines) {
  std::vector<std::string> all;
  while (std::optional<std::string> line = lines.Next()) all.push_back(*line);
  // The end stays the end.
  EXPECT_FALSE(lines.Next());
  return all;
}

TEST(RepeatAnswers, LinesComeOneAtATimeWhateverTheReadsGive) {
  const struct {
    std::string bytes;
    bool fails;
    Lines lines;
  } cases[] = {
      {"\n\nq\n", false, {"", "", "q"}},
      {"", false, {}},
      {"", true, {}},
      {"a\r\nb", false, {"a\r", "b"}},  // a last line without its end
      {"a\nb", true, {"a"}},            // a failure cuts the half line
      {"\n\n\n", false, {"", "", ""}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(1000)}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + " in pieces of " + std::to_string(piece));
      cli::AnswerLines lines(Stream(c.bytes, piece, c.fails));
      EXPECT_EQ(AllLines(lines), c.lines);
    }
  }
}

ChipResult Chip(const char* outcome, int status, bool recorded = true) {
  return {outcome, status, std::nullopt, {}, std::nullopt, recorded};
}

TEST(RepeatStatus, TheWorstChipGivesTheBatchItsStatus) {
  const struct {
    std::vector<int> statuses;
    int worst;
  } cases[] = {
      {{}, 0},        {{0, 0, 0}, 0},   {{0, 1, 0}, 1},  {{2, 1}, 2},
      {{1, 2, 0}, 2}, {{0, 74, 2}, 74}, {{1, 130}, 130}, {{143, 74, 0}, 143},
  };
  for (const auto& c : cases) {
    std::vector<ChipResult> chips;
    for (int status : c.statuses) chips.push_back(Chip("x", status));
    EXPECT_EQ(cli::WorstStatus(chips), c.worst) << testing::PrintToString(c.statuses);
  }
}

TEST(RepeatSummary, ALinePerChipThenTheCount) {
  ChipResult equal{"ok", 0, cli::Sums{"0badf00d", "x"}, operations::Judgement::Equal, std::nullopt};
  ChipResult differs{"differs", 1, cli::Sums{"12345678", "y"}, operations::Judgement::Equal,
                     operations::ByteDifference{0x7FF, 0x5A, 0x5B, 0x01}};
  ChipResult needsErase{"needs-erase", 1, cli::Sums{"9abcdef0", "z"}, operations::Judgement::Programmable,
                        operations::ByteDifference{3, 0xFF, 0xFE, 0x01}};
  EXPECT_EQ(
      cli::SummaryLines({equal, differs, Chip("silent", 2), needsErase, Chip("signal", 143)}),
      (Lines{"Микросхема 1: ok, CRC32 0badf00d",
             "Микросхема 2: differs, CRC32 12345678; Адрес 07FF: буфер 5A, микросхема 5B, биты 00000001",
             "Микросхема 3: silent",
             "Микросхема 4: needs-erase, CRC32 9abcdef0; Адрес 0003: буфер FF, микросхема FE, биты 00000001",
             "Микросхема 5: signal", "Запрограммировано: 1 из 5"}));
  EXPECT_EQ(cli::SummaryLines({}), Lines{"Запрограммировано: 0 из 0"});
}

// The loop on a table of answer streams, the chips' statuses and a signal:
// how many chips it programs and how often it asks.
TEST(RepeatLoop, ChipsUntilQTheEndOrASignal) {
  const struct {
    const char* what;
    std::string answers;
    std::vector<int> statuses;  // of the chips in turn (0 past the end); 74: not recorded
    int signalAfterChip;        // 0: none
    int chips;
    int asked;
  } cases[] = {
      {"two Enters and q", "\n\nq\n", {}, 0, 3, 3},
      {"the input ends at once", "", {}, 0, 1, 1},
      {"the input ends after one Enter", "\n", {}, 0, 2, 2},
      {"q at once", "q\n", {}, 0, 1, 1},
      {"an unclear answer asks again", "x\n\nq\n", {}, 0, 2, 3},
      {"a chip that failed does not stop the batch", "\n\nq\n", {0, 1, 2}, 0, 3, 3},
      {"a record not written stops it", "\n\n\nq\n", {0, 74, 0}, 0, 2, 1},
      {"a signal during the second chip", "\n\n\n", {}, 2, 2, 1},
      {"a signal during the wait for the answer", "", {}, -1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cli::AnswerLines lines(Stream(c.answers, 1));
    bool signalled = false;
    int asked = 0;
    cli::ChipAfterChip batch;
    std::vector<int> numbers;
    batch.programChip = [&](int number) {
      numbers.push_back(number);
      if (number == c.signalAfterChip) signalled = true;
      const std::size_t at = static_cast<std::size_t>(number) - 1;
      const int status = at < c.statuses.size() ? c.statuses[at] : 0;
      return Chip("x", status, status != cli::kExitOutputFile);
    };
    batch.ask = [&] { ++asked; };
    batch.answer = [&] {
      if (c.signalAfterChip < 0) signalled = true;
      return signalled ? std::nullopt : lines.Next();
    };
    batch.stopped = [&] { return signalled; };
    const std::vector<ChipResult> chips = cli::RunChipAfterChip(batch);
    EXPECT_EQ(static_cast<int>(chips.size()), c.chips);
    EXPECT_EQ(asked, c.asked);
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i) + 1);
  }
}

// Whole batches through zarmek-cli's own run, on the emulated programmer
// at COM33: each answer comes as the operator puts the next chip in.
class RepeatRun : public testsupport::FreshStateTest {
 protected:
  RepeatRun() {
    ports->AddPort("COM33", &device);
    testsupport::WriteBytes(folder.File("image.bin"), image);
  }

  // One answer of the operator's: the chip put in, then the line typed.
  struct Turn {
    std::function<void(emulator::Chip2716&)> nextChip;
    std::string line;
  };
  cli::AnswerLines::Read Answers(std::vector<Turn> turns) {
    auto left = std::make_shared<std::deque<Turn>>(turns.begin(), turns.end());
    return [this, left](void* buffer, std::size_t count) -> std::int64_t {
      if (left->empty()) return 0;
      Turn turn = left->front();
      left->pop_front();
      if (turn.nextChip) turn.nextChip(device.Chip());
      // Told to end while it waited for the answer.
      if (os::PendingTermination()) return -1;
      EXPECT_LE(turn.line.size(), count);
      std::memcpy(buffer, turn.line.data(), turn.line.size());
      ++reads;
      return static_cast<std::int64_t>(turn.line.size());
    };
  }

  int Run(std::vector<Turn> turns, const std::string& log = "batch.csv") {
    return cli::RunCli({"--quiet", "--port", "COM33", "--log", folder.File(log), "program", "--repeat",
                        folder.File("image.bin")},
                       *ports, Answers(std::move(turns)));
  }

  // The log's fields of each chip: outcome, status, chip CRC32 (the
  // chip's sums are empty where no dump read it to its end).
  std::vector<std::string> Logged() {
    std::istringstream log(testsupport::ReadBytes(folder.File("batch.csv")));
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, cli::kRunLogHeader);
    std::vector<std::string> rows;
    while (std::getline(log, line)) {
      // No field of these is quoted; the last ones may be empty.
      std::vector<std::string> fields{""};
      for (char c : line) {
        if (c == ',')
          fields.emplace_back();
        else
          fields.back().push_back(c);
      }
      EXPECT_EQ(fields.size(), 10u) << line;
      if (fields.size() == 10) rows.push_back(fields[4] + " " + fields[5] + " " + fields[8]);
    }
    return rows;
  }

  static void Erased(emulator::Chip2716& chip) { chip.Erase(); }
  // A chip with a bit at 0 where the image wants a 1: it needs erasing.
  static void Used(emulator::Chip2716& chip) {
    chip.Erase();
    chip.Program(0, 0x00);
  }

  testsupport::TempWorkingDir folder;
  testsupport::OwnedFakePorts ports;
  emulator::ProgrammerDevice device;
  std::string image = testsupport::Pattern(image::kChipSize, 0x11);
  std::string imageCrc = cli::SumsOf(ToChip(image)).crc32;
  int reads = 0;

  static image::ChipBytes ToChip(const std::string& bytes) {
    image::ChipBytes chip{};
    std::memcpy(chip.data(), bytes.data(), chip.size());
    return chip;
  }
};

TEST_F(RepeatRun, ThreeChipsThreeLogLines) {
  EXPECT_EQ(Run({{Erased, "\n"}, {Erased, "\n"}, {nullptr, "q\n"}}), cli::kExitDone);
  const std::string ok = "ok 0 " + imageCrc;
  EXPECT_EQ(Logged(), (Lines{ok, ok, ok}));
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(testsupport::ReadBytes(folder.File("image.bin")), image);
}

TEST_F(RepeatRun, TheInputAtItsEndAfterTheFirstChip) {
  EXPECT_EQ(Run({}), cli::kExitDone);
  EXPECT_EQ(Logged(), Lines{"ok 0 " + imageCrc});
}

// The chip in the middle needs erasing: it is left as it was, the batch
// goes on, and the batch ends with the status of that chip.
TEST_F(RepeatRun, AFailingChipInTheMiddleGivesItsStatus) {
  EXPECT_EQ(Run({{Used, "\n"}, {Erased, "\n"}, {nullptr, "q\n"}}), cli::kExitChipNotAsAsked);
  image::ChipBytes used;
  used.fill(0xFF);
  used[0] = 0;
  const std::string ok = "ok 0 " + imageCrc;
  EXPECT_EQ(Logged(), (Lines{ok, "needs-erase 1 " + cli::SumsOf(used).crc32, ok}));
}

// A signal ends the batch in order: the chip under way is logged as
// stopped, no chip follows, and the exit status is the signal's.
TEST_F(RepeatRun, ASignalDuringTheSecondChipEndsTheBatch) {
  os::InstallTerminationHandlers();
  bool armed = false;
  ports->SetWriteHook([&](std::uint8_t byte) {
    if (armed && byte == programmer_link::CmdProgram) std::raise(SIGTERM);
  });
  auto armedChip = [&](emulator::Chip2716& chip) {
    chip.Erase();
    armed = true;
  };
  EXPECT_EQ(Run({{armedChip, "\n"}, {Erased, "\n"}}), 128 + SIGTERM);
  const std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "ok 0 " + imageCrc);
  EXPECT_EQ(logged[1].rfind("signal 143 ", 0), 0u) << logged[1];
  EXPECT_EQ(reads, 1);
}

TEST_F(RepeatRun, ASignalWhileItWaitsForTheAnswer) {
  os::InstallTerminationHandlers();
  EXPECT_EQ(Run({{[](emulator::Chip2716&) { std::raise(SIGTERM); }, "\n"}}), 128 + SIGTERM);
  EXPECT_EQ(Logged(), Lines{"ok 0 " + imageCrc});
}

// A log that cannot be written (its folder is a regular file, which stops
// root too) ends the batch after the chip that could not log: no answer is
// asked for. A chip that was done then ends with 74, one that failed keeps
// its status.
TEST_F(RepeatRun, AChipWhoseLogLineCannotBeWrittenEndsTheBatch) {
  const struct {
    const char* what;
    std::function<void(emulator::Chip2716&)> chip;
    int status;
  } cases[] = {
      {"a chip that was done", Erased, cli::kExitOutputFile},
      {"a chip that needs erasing", Used, cli::kExitChipNotAsAsked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.chip(device.Chip());
    reads = 0;
    EXPECT_EQ(Run({{Erased, "\n"}}, "image.bin/batch.csv"), c.status);
    EXPECT_EQ(reads, 0);
  }
}

}  // namespace
