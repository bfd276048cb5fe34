/*
 * Programs one chip after another, asking between them whether to go on, and sums up the results.
 * RunChipAfterChip drives the loop through the callbacks of its batch and collects a ChipResult
 * for each chip. AnswerLines cuts raw input into lines and AnswerOf interprets them. WorstStatus
 * and SummaryLines then work on the collected list.
 */
#include "cli/repeat.h"

#include <algorithm>
#include <iterator>

#include "cli/exit_codes.h"

namespace cli {
namespace {

// The statuses a chip can end with, from best to worst; any other (a
// signal's) is worse than all.
constexpr int kStatusesBestFirst[] = {kExitDone, kExitChipNotAsAsked, kExitNoProgrammer, kExitOutputFile};

// The index in the table is the rank: kExitOutputFile gets 3, while a status not listed, such as
// 130, gets 4.
int Rank(int status) {
  const auto* found = std::find(std::begin(kStatusesBestFirst), std::end(kStatusesBestFirst), status);
  return static_cast<int>(found - std::begin(kStatusesBestFirst));
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string ChipHeading(int number) { return "Микросхема " + std::to_string(number); }

// The whole trimmed line must match, so "quit" is Unclear, while a line of blanks means the next
// chip.
Answer AnswerOf(const std::string& line) {
  const std::string answer = Trimmed(line);
  if (answer.empty()) return Answer::NextChip;
  // Ctrl+Z, Enter is a Windows console's end of input, which a binary
  // standard input gives as the byte itself.
  for (const char* stop : {"q", "Q", "й", "Й", "\x1a"})
    if (answer == stop) return Answer::Stop;
  return Answer::Unclear;
}

// One read may bring several lines, so what follows a newline stays in `held_` for later calls.
// Input "a\nq" without a final newline gives "a", then "q", then nullopt.
std::optional<std::string> AnswerLines::Next() {
  for (;;) {
    const auto end = held_.find('\n');
    if (end != std::string::npos) {
      std::string line = held_.substr(0, end);
      held_.erase(0, end + 1);
      return line;
    }
    if (ended_) break;
    char bytes[256];
    const std::int64_t got = read_(bytes, sizeof bytes);
    if (got <= 0) {
      ended_ = true;
      // A failed input gives no half line: it may be cut anywhere.
      if (got < 0) held_.clear();
      continue;
    }
    held_.append(bytes, static_cast<std::size_t>(got));
  }
  if (held_.empty()) return std::nullopt;
  std::string last;
  last.swap(held_);
  return last;
}

ChipResult ChipResultOf(const Report& report) {
  ChipResult result{report.outcome, report.status, report.chip, report.judgement, std::nullopt, true};
  if (report.differences && !report.differences->listed.empty())
    result.firstDifference = report.differences->listed.front();
  return result;
}

// Of equally bad statuses the first stays; an empty list gives kExitDone.
int WorstStatus(const std::vector<ChipResult>& chips) {
  int worst = kExitDone;
  for (const ChipResult& chip : chips)
    if (Rank(chip.status) > Rank(worst)) worst = chip.status;
  return worst;
}

std::vector<std::string> SummaryLines(const std::vector<ChipResult>& chips) {
  std::vector<std::string> lines;
  int programmed = 0;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const ChipResult& chip = chips[i];
    if (chip.status == kExitDone) ++programmed;
    std::string line = ChipHeading(static_cast<int>(i) + 1) + ": " + chip.outcome;
    if (chip.chip) line += ", CRC32 " + chip.chip->crc32;
    if (chip.firstDifference) {
      // The step log's own line for the address, the first of them.
      const std::vector<std::string> where =
          operations::DifferenceLines(chip.judgement, {1, {*chip.firstDifference}});
      if (where.size() > 1) line += "; " + where[1];
    }
    lines.push_back(line);
  }
  lines.push_back("Запрограммировано: " + std::to_string(programmed) + " из " + std::to_string(chips.size()));
  return lines;
}

// The chip just programmed is in the list on every way out. An unclear answer asks again without
// programming. `stopped` is checked once more after the answer, so a line that arrives along with
// a stop doesn't start another chip.
std::vector<ChipResult> RunChipAfterChip(const ChipAfterChip& batch) {
  std::vector<ChipResult> chips;
  for (;;) {
    chips.push_back(batch.programChip(static_cast<int>(chips.size()) + 1));
    if (batch.stopped() || !chips.back().recorded) return chips;
    Answer answer = Answer::Unclear;
    while (answer == Answer::Unclear) {
      batch.ask();
      const std::optional<std::string> line = batch.answer();
      if (!line || batch.stopped()) return chips;
      answer = AnswerOf(*line);
    }
    if (answer == Answer::Stop) return chips;
  }
}

}  // namespace cli
