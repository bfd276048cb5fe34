#include "cli/console.h"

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

}  // namespace

Console::Console(Output output, Now now)
    : output_(std::move(output)), now_(std::move(now)), lastTick_(now_()) {}

void Console::Attach(programmer_link::Link& link) {
  link_ = &link;
  lastTick_ = now_();
}

void Console::Wait(int milliseconds, os::InputToWatch watched) {
  // Sleeps while the device works: the answer, or a signal, ends the wait.
  const os::InputToWatch inputs[] = {watched, os::TerminationInput()};
  os::WaitForInput(inputs, milliseconds);
  TickClock();
}

void Console::TickClock() {
  const Clock::time_point now = now_();
  while (now - lastTick_ >= kTickPeriod) {
    lastTick_ += kTickPeriod;
    if (link_) link_->NoProgressTick();
  }
}

void Console::ShowPhaseText(const std::string& text) {
  phase_ = text;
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

void Console::Draw() {
  if (!output_.terminal || output_.quiet) return;
  std::string text = kEraseLine + line_;
  if (!phase_.empty() && maximum_ > 0) {
    const int cells = value_ * kBarCells / maximum_;
    text += "  " + phase_ + " [" + std::string(cells, '#') + std::string(kBarCells - cells, '.') + "] " +
            std::to_string(value_ * 100 / maximum_) + "%";
  }
  output_.write(text);
  drawn_ = true;
}

void Console::EndLineUnderWay() {
  if (!lineUnderWay_) return;
  lineUnderWay_ = false;
  if (output_.quiet) return;
  output_.write((drawn_ ? std::string(kEraseLine) : std::string()) + line_ + "\n");
  drawn_ = false;
}

void Console::AddLine(int, const std::string& text) {
  EndLineUnderWay();
  line_ = text;
  lines_.push_back(text);
  lineUnderWay_ = true;
  phase_.clear();
  Draw();
}

void Console::WriteOverLine(int line, const std::string& text) {
  line_ = text;
  if (line >= 0 && static_cast<std::size_t>(line) < lines_.size()) {
    lines_[line] = text;
    lastOutcome_ = line;
  }
  Draw();
}

void Console::Finish(bool failed) {
  if (output_.quiet && failed && lineUnderWay_) {
    lineUnderWay_ = false;
    for (std::size_t i = lastOutcome_; i < lines_.size(); ++i) output_.write(lines_[i] + "\n");
    return;
  }
  EndLineUnderWay();
}

void Console::Error(const std::string& text) {
  if (drawn_) output_.write(kEraseLine);
  drawn_ = false;
  output_.write("zarmek-cli: " + text + "\n");
  if (lineUnderWay_) Draw();
}

void Console::Note(const std::string& text) {
  if (!output_.quiet) Error(text);
}

}  // namespace cli
