// The programmer dialog (window 1): four device operations, each a chain of
// stages logged line by line in the step log, run in a busy state with the
// no-progress timer. Modal by hand: the main window is disabled meanwhile.
// While it runs, the link's host is the dialog's own (toolkit_link_host.h):
// the link's waits service the toolkit, and its phase and progress show on
// the dialog's gadgets.
#pragma once

namespace dialogs {

void RunProgrammerDialog();

}  // namespace dialogs
