// Ending the process in order on SIGTERM, SIGINT and SIGHUP: the handlers
// only note the signal and wake whoever waits, so that the running exchange
// stops at its next turn, the port gets its line back and its lock file
// goes, and the program then ends with 128 plus the signal's number.
#pragma once

#include <span>
#include <string>

#include "os/input_to_watch.h"

namespace os {

// Takes the three signals from now on, but for those the process was started
// with ignored: they stay ignored. Called once, early in main.
void InstallTerminationHandlers();

// The window system's word that the user's session ends (Windows: a
// log-off or shut-down, which a window program hears as a message, not as
// a signal): taken as SIGTERM is.
void NoteSessionEnd();

// The first of the signals taken since the handlers were installed; 0 while none.
int PendingTermination();

// What an event wait watches to wake when a signal is taken: readable from
// the first signal on. None before the handlers are installed.
InputToWatch TerminationInput();

// What tells a process of this system to end, each with the exit code it
// then ends with, in the words the system's users know: for a help text.
struct TerminationCause {
  int exitCode;
  const char* words;
};
std::span<const TerminationCause> TerminationCauses();

// What stopped the run, in the words this system's users know, for the
// line a program ends with: "остановлено по сигналу 15" on Linux, the
// key, the window or the session's end on Windows ("остановлено: Ctrl+C").
// Empty while none is pending.
std::string PendingTerminationWords();

// 128 plus the pending signal's number (the shell's way of telling it).
inline int TerminationExitCode() { return 128 + PendingTermination(); }

// Forgets a pending signal and empties the wake-up input: for tests.
void ForgetTermination();

}  // namespace os
