// Whether a standard stream is a terminal: a program draws a progress bar
// there, and writes plain lines into a pipe or a log.
#pragma once

namespace os {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(StandardStream stream);

}  // namespace os
