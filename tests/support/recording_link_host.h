// A link host that shows nothing and records everything: the phase texts,
// the progress maximum and values, the chip image at every "image read",
// each in the order the link called them, and every service of the window
// system with the descriptor it watched. Link tests hand it to their link
// instead of the programmer dialog's gadgets, so no window is opened.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "image/chip_image.h"
#include "link/link.h"
#include "link/link_host.h"

namespace testsupport {

struct ServiceCall {
  int milliseconds;
  std::intptr_t watchedHandle;  // the first input the wait watched; -1: none
  bool operator==(const ServiceCall&) const = default;
};

class RecordingLinkHost : public programmer_link::LinkHost {
 public:
  // The image recorded at every "image read" (the link's); until one is
  // given, none is recorded. Not owned.
  void RecordImagesOf(const image::ChipBytes& image) { image_ = &image; }
  // What a dialog's gadgets would show now.
  const std::string& PhaseText() const { return phaseText_; }
  int ProgressMaximum() const { return progressMaximum_; }
  int ProgressValue() const { return progressValue_; }

  // Every display call in order: "phase <text>", "maximum <n>", "value <n>"
  // and "image read".
  const std::vector<std::string>& DisplayCalls() const { return displayCalls_; }
  // The chip image as it was at each "image read".
  const std::vector<image::ChipBytes>& ShownImages() const { return shownImages_; }
  const std::vector<ServiceCall>& Services() const { return services_; }
  // Every input each service watched, the unset ones too.
  const std::vector<std::vector<std::intptr_t>>& WatchedAtServices() const { return watchedAtServices_; }
  // Runs on every service, after it is recorded (none: the service returns).
  void SetServiceHook(std::function<void()> hook) { serviceHook_ = std::move(hook); }
  // Fewer inputs a wait than the system's (0: the system's).
  void SetMostWatchedInputs(std::size_t most) { mostWatched_ = most; }
  std::size_t MostWatchedInputs() const override {
    return mostWatched_ ? mostWatched_ : programmer_link::kMostWatchedInputs;
  }

  void Wait(int milliseconds, std::span<const os::InputToWatch> watched) override;
  void ShowPhaseText(const std::string& text) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressValue(int value) override;
  void ShowImageRead() override;

 private:
  std::string phaseText_;
  int progressMaximum_ = 0;
  int progressValue_ = 0;
  std::vector<std::string> displayCalls_;
  std::vector<image::ChipBytes> shownImages_;
  std::vector<ServiceCall> services_;
  std::vector<std::vector<std::intptr_t>> watchedAtServices_;
  std::size_t mostWatched_ = 0;
  std::function<void()> serviceHook_;
  const image::ChipBytes* image_ = nullptr;
};

// A service hook that ticks the link's no-progress counter once a second of
// real time, as the programmer dialog's timer would: a guard that ends an
// exchange with a device that wrongly stays silent.
std::function<void()> TickEverySecond(programmer_link::Link& link);

}  // namespace testsupport
