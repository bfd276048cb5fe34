// The link's host inside the programmer dialog: the event waits are the
// toolkit's (their events dropped), the phase text is object 25, the
// progress is bar 11, and a read chip image (the one the host is given, the
// link's) is shown in the hex view.
#pragma once

#include <string>

#include "image/chip_image.h"
#include "link/link_host.h"

namespace dialogs {

// The programmer dialog's window, inner size.
inline constexpr int kProgrammerDialogWidth = 490;
inline constexpr int kProgrammerDialogHeight = 300;

// Creates, in the current window, the gadgets the host draws on: the phase
// text and the progress bar, where the programmer dialog has them.
void CreateProgressGadgets();

class ToolkitLinkHost : public programmer_link::LinkHost {
 public:
  // The image is not owned and must outlive the host.
  explicit ToolkitLinkHost(const image::ChipBytes& image) : image_(image) {}

  void Wait(int milliseconds, std::span<const os::InputToWatch> watched) override;
  void ShowPhaseText(const std::string& text) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressValue(int value) override;
  void ShowImageRead() override;

 private:
  const image::ChipBytes& image_;
};

}  // namespace dialogs
