#include "os/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>

namespace os {

// A console is a terminal; a pipe, a file or no stream at all (a window
// program started from Explorer) is not.
bool IsTerminal(StandardStream stream) {
  const DWORD which = stream == StandardStream::Input    ? STD_INPUT_HANDLE
                      : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                         : STD_ERROR_HANDLE;
  HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode);
}

const char* TerminalWord() { return "a console"; }

// Nothing to do: Windows has no SIGPIPE, a write to a pipe whose reader is
// gone fails (ERROR_NO_DATA) and the program goes on.
void IgnoreBrokenPipes() {}

void UseBinaryStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace os
