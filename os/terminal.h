// The standard streams: whether one is a terminal (a program draws a
// progress bar there, and writes plain lines into a pipe or a log), pipes
// whose reader went away, and bytes passed through unchanged.
#pragma once

namespace os {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(StandardStream stream);

// What this system's users call such a stream: "a terminal", "a console".
const char* TerminalWord();

// A write to a pipe whose reader is gone fails (EPIPE) instead of ending
// the process by SIGPIPE, so that a program whose output is cut short
// still ends in order, its port closed.
void IgnoreBrokenPipes();

// The standard streams carry bytes as they are, so that an image read to
// the standard output or taken from the standard input is the image: where
// the C runtime has a text mode (Windows), it would write every 0x0A as
// 0x0D 0x0A and end the input at 0x1A. Lines end with 0x0A everywhere.
void UseBinaryStandardStreams();

}  // namespace os
