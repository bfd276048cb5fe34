/*
 * Logs the link's display calls and waits, and keeps the latest phase text and progress numbers
 * beside the log, so a test can check both the order and the end state. Wait itself does not
 * sleep; time passes only in the hook it runs.
 */
#include "tests/support/recording_link_host.h"

#include <chrono>
#include <memory>

#include "link/serial_link.h"

namespace testsupport {

void RecordingLinkHost::Wait(int milliseconds, std::span<const os::InputToWatch> watched) {
  services_.push_back({milliseconds, watched.empty() ? os::InputToWatch::kNone : watched.front().handle});
  std::vector<std::intptr_t>& handles = watchedAtServices_.emplace_back();
  for (const os::InputToWatch& input : watched) handles.push_back(input.handle);
  if (serviceHook_) serviceHook_();
}

void RecordingLinkHost::ShowPhaseText(const std::string& text) {
  phaseText_ = text;
  displayCalls_.push_back("phase " + text);
}

void RecordingLinkHost::SetProgressMaximum(int maximum) {
  progressMaximum_ = maximum;
  displayCalls_.push_back("maximum " + std::to_string(maximum));
}

void RecordingLinkHost::SetProgressValue(int value) {
  progressValue_ = value;
  displayCalls_.push_back("value " + std::to_string(value));
}

void RecordingLinkHost::ShowImageRead() {
  // Stores a copy, so later changes to the link's bytes leave it alone; with no image set, only
  // the display call is logged.
  if (image_) shownImages_.push_back(*image_);
  displayCalls_.push_back("image read");
}

std::function<void()> TickEverySecond(programmer_link::Link& link) {
  using Clock = std::chrono::steady_clock;
  auto lastTick = std::make_shared<Clock::time_point>(Clock::now());
  // Copies of the hook share one lastTick, and a call three periods late still gives one tick.
  return [lastTick, &link] {
    if (Clock::now() - *lastTick < std::chrono::milliseconds(programmer_link::kNoProgressTimerPeriodMs))
      return;
    *lastTick = Clock::now();
    link.NoProgressTick();
  };
}

}  // namespace testsupport
