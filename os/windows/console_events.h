// The console's own words that the process is to end (its window closing,
// a log-off or shut-down), as the console control handler notes them: here
// so that tests can hand them in without the handler's wait.
#pragma once

namespace os {

// Notes the console event (a CTRL_*_EVENT number) as the termination it
// stands for: true when it is one of those, false when it is left to the
// next handler (Ctrl+C and Ctrl+Break, which the C runtime raises as
// signals).
bool NoteConsoleEvent(unsigned long event);

}  // namespace os
