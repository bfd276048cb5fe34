// program --repeat: chip after chip with one image. The command itself is
// the first chip's go; before each next one the operator is asked on the
// standard error and answers with a line of the standard input: an empty
// line goes on, "q" (or "й", the same key on a Russian layout) stops, and
// so does the input's end (Ctrl+Z on a Windows console); anything else
// asks again. A signal, or a chip whose record (its sums, its log line)
// cannot be written, ends the batch. At the end a line per chip and the
// count; the exit status is the worst chip's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/report.h"
#include "operations/differences.h"

namespace cli {

inline constexpr const char* kNextChipPrompt = "Enter - следующая микросхема, q - закончить:";
// The line before each chip's step log.
std::string ChipHeading(int number);

// What one line the operator typed says (spaces and a carriage return
// around it do not count).
enum class Answer { NextChip, Stop, Unclear };
Answer AnswerOf(const std::string& line);

// The lines of a byte stream (the standard input), one at a time, without
// their ends; a last line without one counts. None at the input's end, and
// once the stream fails (a signal).
class AnswerLines {
 public:
  // Reads up to `count` bytes: the count, 0 at the end, -1 on failure.
  using Read = std::function<std::int64_t(void* buffer, std::size_t count)>;
  explicit AnswerLines(Read read) : read_(std::move(read)) {}
  std::optional<std::string> Next();

 private:
  Read read_;
  std::string held_;  // bytes read past the last line's end
  bool ended_ = false;
};

// How one chip came out, as the end's line tells it.
struct ChipResult {
  std::string outcome;  // the word of --json
  int status = 0;       // its exit status
  std::optional<Sums> chip;
  operations::Judgement judgement = operations::Judgement::None;
  std::optional<operations::ByteDifference> firstDifference;
  // Its sums and its log line were written; a chip without its record ends
  // the batch.
  bool recorded = true;
};
ChipResult ChipResultOf(const Report& report);

// The batch's exit status, its worst chip's, from best to worst: 0 (done),
// 1 (a chip not as asked), 2 (no programmer, or it stopped answering), 74
// (a record not written), and a signal's 128 plus its number. 0 for none.
int WorstStatus(const std::vector<ChipResult>& chips);

// The end: "Микросхема 1: ok, CRC32 …" a line per chip (with the first
// address at fault where one was judged), then "Запрограммировано: 2 из 3".
std::vector<std::string> SummaryLines(const std::vector<ChipResult>& chips);

// What the loop does at each turn.
struct ChipAfterChip {
  std::function<ChipResult(int number)> programChip;   // numbered from 1
  std::function<void()> ask;                           // the prompt
  std::function<std::optional<std::string>()> answer;  // the next line; none at the end
  std::function<bool()> stopped;                       // a signal was taken
};

// Programs chips until the operator stops, the input ends or a signal comes.
std::vector<ChipResult> RunChipAfterChip(const ChipAfterChip& batch);

}  // namespace cli
