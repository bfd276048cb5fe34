// The programmer dialog (window 1): four device operations, each a chain of
// stages logged line by line in the step log, run in a busy state with the
// no-progress timer. Modal by hand: the main window is disabled meanwhile.
#pragma once

namespace dialogs {

void RunProgrammerDialog();

}  // namespace dialogs
