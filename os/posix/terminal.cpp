#include "os/terminal.h"

#include <signal.h>
#include <unistd.h>

namespace os {

bool IsTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

const char* TerminalWord() { return "a terminal"; }

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

// Bytes go through unchanged already: POSIX has no text mode.
void UseBinaryStandardStreams() {}

}  // namespace os
