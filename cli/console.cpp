#include "cli/console.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "link/serial_link.h"
#include "os/termination.h"
#include "os/wait.h"

namespace cli {
namespace {

constexpr int kBarCells = 32;
// The programmer dialog's timer period.
constexpr auto kTickPeriod = std::chrono::milliseconds(programmer_link::kNoProgressTimerPeriodMs);
constexpr const char* kEraseLine = "\r\033[K";
// A bar narrower than this says too little: the line then shows the percent alone.
constexpr int kFewestBarCells = 8;

// The characters a UTF-8 text shows (each takes one column: the step log's
// texts are Cyrillic and Latin letters, digits and punctuation).
std::size_t Width(const std::string& text) {
  std::size_t characters = 0;
  for (unsigned char byte : text) characters += (byte & 0xC0) != 0x80;
  return characters;
}

// The first `characters` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t characters) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == characters) break;
  }
  return text.substr(0, end);
}

}  // namespace

Console::Console(Output output, Now now)
    : output_(std::move(output)), now_(std::move(now)), lastTick_(now_()) {}

void Console::Attach(programmer_link::Link& link) {
  link_ = &link;
  lastTick_ = now_();
}

void Console::Wait(int milliseconds, std::span<const os::InputToWatch> watched) {
  // Sleeps while the device works, in one wait: the answer, a signal, or
  // the clock's next tick ends it, so that the link sees the tick at once.
  const auto untilTick = std::chrono::ceil<std::chrono::milliseconds>(lastTick_ + kTickPeriod - now_());
  const int wait = int(std::clamp<std::chrono::milliseconds::rep>(untilTick.count(), 0, milliseconds));
  std::array<os::InputToWatch, programmer_link::kMostWatchedInputs + 1> inputs;
  const std::size_t count = std::min(watched.size(), programmer_link::kMostWatchedInputs);
  std::copy_n(watched.begin(), count, inputs.begin());
  inputs[count] = os::TerminationInput();
  os::WaitForInput(std::span(inputs.data(), count + 1), wait);
  TickClock();
}

void Console::TickClock() {
  const Clock::time_point now = now_();
  while (now - lastTick_ >= kTickPeriod) {
    lastTick_ += kTickPeriod;
    if (link_) link_->NoProgressTick();
  }
}

std::string Console::Shown(const std::string& text) const {
  return output_.shown ? output_.shown(text) : text;
}

void Console::ShowPhaseText(const std::string& text) {
  phase_ = Shown(text);
  drawnCells_ = -1;
  Draw();
}

void Console::SetProgressMaximum(int maximum) {
  maximum_ = maximum;
  drawnCells_ = -1;
}

void Console::SetProgressValue(int value) {
  value_ = value;
  if (!output_.terminal || output_.quiet || maximum_ <= 0) return;
  // Drawn again only when the bar grows by a cell or the count's percent
  // changes: 4096 redraws of a dump would cost the terminal more than the
  // bytes cost the line.
  const int cells = value_ * kBarCells / maximum_;
  const int percent = value_ * 100 / maximum_;
  if (cells * 1000 + percent == drawnCells_) return;
  drawnCells_ = cells * 1000 + percent;
  Draw();
}

std::string Console::FittedLine() const {
  // A line as wide as the terminal wraps onto the next: one column stays free.
  const int columns = output_.columns ? output_.columns() : 0;
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : SIZE_MAX;
  if (phase_.empty() || maximum_ <= 0) return FirstCharacters(line_, room);
  const std::string percent = std::to_string(value_ * 100 / maximum_) + "%";
  const std::string head = line_ + "  " + phase_ + " ";
  // The bar gives up cells first, then goes, then the line is cut short.
  const std::size_t fixed = Width(head) + 3 + Width(percent);
  int cells = kBarCells;
  if (fixed + cells > room) cells = room > fixed ? static_cast<int>(room - fixed) : 0;
  if (cells < kFewestBarCells) {
    const std::string withPhase = head + percent;
    return FirstCharacters(Width(withPhase) <= room ? withPhase : line_ + "  " + percent, room);
  }
  const int full = value_ * cells / maximum_;
  return head + "[" + std::string(full, '#') + std::string(cells - full, '.') + "] " + percent;
}

std::string Console::EraseDrawn() const {
  if (!drawn_) return "";
  if (output_.escapeSequences) return kEraseLine;
  return "\r" + std::string(drawnWidth_, ' ') + "\r";
}

void Console::Draw() {
  if (!output_.terminal || output_.quiet) return;
  const std::string text = FittedLine();
  const std::size_t width = Width(text);
  if (output_.escapeSequences) {
    output_.write(kEraseLine + text);
  } else {
    // Blanks over what the longer line before left, in the same write.
    output_.write("\r" + text + std::string(drawnWidth_ > width ? drawnWidth_ - width : 0, ' '));
  }
  drawn_ = true;
  drawnWidth_ = width;
}

void Console::EndLineUnderWay() {
  if (!lineUnderWay_) return;
  lineUnderWay_ = false;
  if (output_.quiet) return;
  output_.write(EraseDrawn() + line_ + "\n");
  drawn_ = false;
  drawnWidth_ = 0;
}

void Console::AddLine(int, const std::string& text) {
  EndLineUnderWay();
  line_ = Shown(text);
  lines_.push_back(line_);
  written_.push_back(false);
  lineUnderWay_ = true;
  phase_.clear();
  Draw();
}

void Console::WriteOverLine(int line, const std::string& text) {
  line_ = Shown(text);
  if (line >= 0 && static_cast<std::size_t>(line) < lines_.size()) {
    lines_[line] = line_;
    lastOutcome_ = line;
  }
  Draw();
}

void Console::AddNotice(int, const std::string& text) {
  lines_.push_back(Shown(text));
  written_.push_back(true);
  if (drawn_) output_.write(EraseDrawn());
  drawn_ = false;
  drawnWidth_ = 0;
  output_.write(lines_.back() + "\n");
  if (lineUnderWay_) Draw();
}

void Console::Finish(bool failed) {
  if (output_.quiet && failed && lineUnderWay_) {
    lineUnderWay_ = false;
    for (std::size_t i = lastOutcome_; i < lines_.size(); ++i)
      if (!written_[i]) output_.write(lines_[i] + "\n");
    return;
  }
  EndLineUnderWay();
}

void Console::Error(const std::string& text) {
  if (drawn_) output_.write(EraseDrawn());
  drawn_ = false;
  drawnWidth_ = 0;
  output_.write("zarmek-cli: " + text + "\n");
  if (lineUnderWay_) Draw();
}

void Console::Note(const std::string& text) {
  if (!output_.quiet) Error(text);
}

}  // namespace cli
