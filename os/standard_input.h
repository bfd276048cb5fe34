// Reading the standard input to its end, as a program that takes an image
// from a pipe does, without outlasting the termination signals: a wait for
// bytes that may never come (a writer that keeps the pipe open, a terminal
// where no one types) ends when the process is told to end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// Reads up to `count` bytes of the standard input, waiting as long as it
// takes for the first of them, but no longer than until a termination
// signal is taken (os/termination.h): the count read, 0 at the input's end,
// -1 when it cannot be read or once a signal is pending (then
// PendingTermination() says which).
std::int64_t ReadStandardInput(void* buffer, std::size_t count);

}  // namespace os
