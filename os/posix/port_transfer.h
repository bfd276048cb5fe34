// One read or write of a port's bytes: make the system call for what is
// left, waiting for the line when it is not ready, and again, until every
// byte has moved, the time is up, or the line fails. The termios ports read
// and write through it; the call is handed in, so each of its answers can
// be tried on its own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace os {

enum class TransferDirection { In, Out };

struct TransferTimeOuts {
  int totalMs;                    // for the whole transfer
  std::optional<int> intervalMs;  // between two bytes, once the first has come
};

// Makes the system call for the bytes from `done` on, and gives what read(2)
// or write(2) gives: a count, 0, or -1 with errno set.
using TransferCall = std::function<ssize_t(int done)>;

// Gives the count that moved. The descriptor must not block: the call is
// made first, and a call that would have waited (EAGAIN) or was interrupted
// (EINTR) is made again once the line is ready; 0 or any other error (a
// hung-up line gives EIO) ends the transfer with what had moved by then.
// The time-outs are moments fixed in advance: signals that interrupt the
// waits do not stretch them.
int Transfer(int fd, TransferDirection direction, int count, TransferTimeOuts timeOuts,
             const TransferCall& call);

}  // namespace os
