#include "os/terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "os/windows/wide_text.h"

namespace os {
namespace {

HANDLE HandleOf(StandardStream stream) {
  const DWORD which = stream == StandardStream::Input    ? STD_INPUT_HANDLE
                      : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                         : STD_ERROR_HANDLE;
  return ::GetStdHandle(which);
}

// A console's handle gives its mode; a pipe's, a file's or none does not.
bool IsConsole(HANDLE handle, DWORD* mode) {
  return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, mode);
}

std::FILE* StreamOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

bool WriteConsoleText(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data(), DWORD(text.size()), &written, nullptr) || written == 0)
      return false;
    text.remove_prefix(written);
  }
  return true;
}

// The console's mode as the program found it, given back at exit.
HANDLE g_changedConsole = nullptr;
DWORD g_foundMode = 0;

void GiveModeBack() {
  if (g_changedConsole) ::SetConsoleMode(g_changedConsole, g_foundMode);
  g_changedConsole = nullptr;
}

// Whether the console acts on a sequence or shows it: an attribute reset
// ("\033[0m") moves the cursor only when it is shown as text, and then its
// cells are blanked and the cursor put back.
bool SequencesTakeEffect(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO before{}, after{};
  if (!::GetConsoleScreenBufferInfo(console, &before)) return false;
  if (!WriteConsoleText(console, L"\033[0m") || !::GetConsoleScreenBufferInfo(console, &after)) return false;
  const COORD start = before.dwCursorPosition, end = after.dwCursorPosition;
  if (start.X == end.X && start.Y == end.Y) return true;
  const DWORD cells = DWORD(end.Y - start.Y) * DWORD(before.dwSize.X) + DWORD(end.X) - DWORD(start.X);
  DWORD blanked = 0;
  ::FillConsoleOutputCharacterW(console, L' ', cells, start, &blanked);
  ::SetConsoleCursorPosition(console, start);
  return false;
}

}  // namespace

// A console is a terminal; a pipe, a file or no stream at all (a window
// program started from Explorer) is not.
bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return IsConsole(HandleOf(stream), &mode);
}

const char* TerminalWord() { return "a console"; }

void DiscardTypedAhead() {
  const HANDLE input = HandleOf(StandardStream::Input);
  DWORD mode = 0;
  if (IsConsole(input, &mode)) ::FlushConsoleInputBuffer(input);
}

bool UseEscapeSequences(StandardStream stream) {
  HANDLE console = HandleOf(stream);
  DWORD mode = 0;
  if (!IsConsole(console, &mode)) return false;
  if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    if (!::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    if (!g_changedConsole) {
      g_changedConsole = console;
      g_foundMode = mode;
      std::atexit(GiveModeBack);
    }
  }
  if (SequencesTakeEffect(console)) return true;
  GiveModeBack();
  return false;
}

// The screen buffer's width, where a line wraps (the window may show less).
int TerminalColumns(StandardStream stream) {
  HANDLE console = HandleOf(stream);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!IsConsole(console, &mode) || !::GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.dwSize.X;
}

// A console shows every character; elsewhere the bytes go as they are.
std::string ShownText(std::string_view text) { return std::string(text); }

bool WriteUtf8Text(StandardStream stream, std::string_view text) { return WriteText(stream, text); }

bool WriteText(StandardStream stream, std::string_view text) {
  std::FILE* file = StreamOf(stream);
  HANDLE console = HandleOf(stream);
  DWORD mode = 0;
  if (!IsConsole(console, &mode))
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  // What the C runtime holds goes first, so that the order stays.
  std::fflush(file);
  return WriteConsoleText(console, Widen(text));
}

// Nothing to do: Windows has no SIGPIPE, a write to a pipe whose reader is
// gone fails (ERROR_NO_DATA) and the program goes on.
void IgnoreBrokenPipes() {}

void UseBinaryStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace os
