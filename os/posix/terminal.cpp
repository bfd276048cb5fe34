#include "os/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/posix/locale_text.h"

namespace os {
namespace {

std::FILE* StreamOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

// The locale's encoding, as the program found it at its first text: the
// environment does not change under a running program.
const std::string& Encoding() {
  static const std::string encoding = LocaleEncoding();
  return encoding;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

const char* TerminalWord() { return "a terminal"; }

void DiscardTypedAhead() {
  if (::isatty(STDIN_FILENO) == 1) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

// Every terminal a POSIX system has takes them, but the one that says it
// takes nothing (an editor's shell buffer).
bool UseEscapeSequences(StandardStream stream) {
  const char* term = std::getenv("TERM");
  return IsTerminal(stream) && !(term && std::strcmp(term, "dumb") == 0);
}

int TerminalColumns(StandardStream stream) {
  struct winsize size {};
  if (!IsTerminal(stream) || ::ioctl(static_cast<int>(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::string ShownText(std::string_view text) { return FitText(text, Encoding()); }

bool WriteText(StandardStream stream, std::string_view text) {
  return WriteUtf8Text(stream, EncodeText(text, Encoding()));
}

bool WriteUtf8Text(StandardStream stream, std::string_view text) {
  std::FILE* file = StreamOf(stream);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

// Bytes go through unchanged already: POSIX has no text mode.
void UseBinaryStandardStreams() {}

}  // namespace os
