// The standard streams: whether one is a terminal (a program draws a
// progress bar there, and writes plain lines into a pipe or a log), and
// pipes whose reader went away.
#pragma once

namespace os {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(StandardStream stream);

// A write to a pipe whose reader is gone fails (EPIPE) instead of ending
// the process by SIGPIPE, so that a program whose output is cut short
// still ends in order, its port closed.
void IgnoreBrokenPipes();

}  // namespace os
