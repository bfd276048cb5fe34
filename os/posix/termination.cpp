#include "os/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace os {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_pending = 0;
// The self-pipe: the handler writes a byte at its writing end, event waits
// watch its reading end.
int g_pipe[2] = {-1, -1};

void OnTermination(int signal) {
  const int saved = errno;
  if (g_pending == 0) g_pending = signal;
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    // A full pipe already wakes every wait: the byte may be lost.
    [[maybe_unused]] ssize_t ignored = ::write(g_pipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void InstallTerminationHandlers() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes of files go on; the waits wake by the pipe.
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    // A signal the program was started with ignored (nohup, a background
    // job of a shell without job control) stays ignored: whoever started it
    // asked that it not end on that signal.
    struct sigaction found {};
    if (::sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

// The desktop ends a session with SIGTERM or SIGHUP; a word of it from the
// window system counts as the first.
void NoteSessionEnd() { OnTermination(SIGTERM); }

std::span<const TerminationCause> TerminationCauses() {
  static constexpr TerminationCause kCauses[] = {
      {128 + SIGINT, "SIGINT (Ctrl-C)"},
      {128 + SIGTERM, "SIGTERM"},
      {128 + SIGHUP, "SIGHUP (the terminal closed)"},
  };
  return kCauses;
}

int PendingTermination() { return g_pending; }

std::string PendingTerminationWords() {
  const int signal = g_pending;
  return signal ? "остановлено по сигналу " + std::to_string(signal) : std::string();
}

InputToWatch TerminationInput() {
  if (g_pipe[0] < 0) return {};
  return {.handle = g_pipe[0]};
}

void ForgetTermination() {
  g_pending = 0;
  if (g_pipe[0] < 0) return;
  char bytes[64];
  while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace os
