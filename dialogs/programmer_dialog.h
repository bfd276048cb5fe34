// The programmer dialog (window 1): four device operations, each a chain of
// stages logged line by line in the step log, run in a busy state with the
// no-progress timer. Modal by hand: the main window is disabled meanwhile.
// The link is handed in; its host is to be a ToolkitLinkHost
// (toolkit_link_host.h), so that the link's waits service the toolkit and
// its phase and progress show on the dialog's gadgets.
#pragma once

#include "link/link.h"

namespace dialogs {

void RunProgrammerDialog(programmer_link::Link& link);

}  // namespace dialogs
