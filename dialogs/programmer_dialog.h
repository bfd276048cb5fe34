// The programmer dialog (window 1): four device operations, each a chain of
// stages logged line by line in the step log, run in a busy state with the
// no-progress timer. Modal by hand: the main window is disabled meanwhile.
// The link is handed in; its host is to be a ToolkitLinkHost
// (toolkit_link_host.h), so that the link's waits service the toolkit and
// its phase and progress show on the dialog's gadgets. What it found of
// the chip's bytes comes back in its result, for the main window to show.
#pragma once

#include <optional>
#include <vector>

#include "link/link.h"

namespace dialogs {

struct ProgrammerDialogResult {
  // The addresses at which the chip last judged against the image (by a
  // compare, or the verify of a programming run) held other bytes, in rising
  // order; none when it held the image. Nothing when no chip was judged so
  // while the dialog was open, or when a read replaced the image since.
  std::optional<std::vector<int>> differing;
};

ProgrammerDialogResult RunProgrammerDialog(programmer_link::Link& link);

}  // namespace dialogs
