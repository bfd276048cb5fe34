#include "os/standard_input.h"

#include <io.h>
#include <windows.h>

#include <climits>

#include "os/termination.h"

namespace os {
namespace {

// How often a pipe with nothing in it is looked at again. Anonymous pipes
// have no overlapped reads and nothing to wait on; the wait between looks
// is on the termination event, which ends it at once.
constexpr DWORD kPipeLookMilliseconds = 10;
// A console read that Ctrl+C cuts short may come back before the handler,
// which runs on a thread of its own, has noted it.
constexpr DWORD kConsoleHandlerMilliseconds = 500;

HANDLE TerminationEvent() {
  const InputToWatch termination = TerminationInput();
  return termination.IsSet() ? reinterpret_cast<HANDLE>(termination.handle) : nullptr;
}

// Waits until the pipe holds a byte or its writer has gone (true: a read
// then does not wait), or the process is told to end (false). Not a pipe
// that can be looked into (a socket, say): true, and the read waits.
bool WaitForPipe(HANDLE input, HANDLE termination) {
  for (;;) {
    if (PendingTermination()) return false;
    DWORD available = 0;
    if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
    if (termination) {
      ::WaitForSingleObject(termination, kPipeLookMilliseconds);
    } else {
      ::Sleep(kPipeLookMilliseconds);
    }
  }
}

// Waits until the console has input, or the process is told to end
// (false). A read of a console in line mode still waits for the line's
// end; Ctrl+C cuts it short there, and console closing ends the process.
bool WaitForConsole(HANDLE input, HANDLE termination) {
  if (PendingTermination()) return false;
  if (!termination) return true;
  const HANDLE watched[] = {termination, input};
  const DWORD woken = ::WaitForMultipleObjects(2, watched, FALSE, INFINITE);
  return woken != WAIT_OBJECT_0 && !PendingTermination();
}

bool IsConsole(HANDLE input) {
  DWORD mode = 0;
  return ::GetConsoleMode(input, &mode) != 0;
}

}  // namespace

std::int64_t ReadStandardInput(void* buffer, std::size_t count) {
  if (PendingTermination()) return -1;
  const HANDLE input = reinterpret_cast<HANDLE>(::_get_osfhandle(0));
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return -1;
  const HANDLE termination = TerminationEvent();
  const bool console = IsConsole(input);
  if (console) {
    if (!WaitForConsole(input, termination)) return -1;
  } else if (::GetFileType(input) == FILE_TYPE_PIPE) {
    if (!WaitForPipe(input, termination)) return -1;
  }
  const DWORD most = count > INT_MAX ? INT_MAX : static_cast<DWORD>(count);
  DWORD got = 0;
  const bool read = ::ReadFile(input, buffer, most, &got, nullptr) != 0;
  const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
  if (console && (got == 0) && termination) ::WaitForSingleObject(termination, kConsoleHandlerMilliseconds);
  if (PendingTermination()) return -1;
  if (read) return got;
  // The writer has gone: the input's end.
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

}  // namespace os
