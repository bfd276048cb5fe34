#include "os/termination.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace os {
namespace {

// What tells a Windows process to end, under the numbers of the signals
// they stand for, so that the exit code (128 plus the number) says the same
// as on Linux: SIGTERM and SIGINT as the C runtime raises them (Ctrl+C is
// SIGINT, Ctrl+Break SIGBREAK, taken as SIGINT), the console's window
// closing as SIGHUP, a log-off or shut-down as SIGTERM.
constexpr int kHangUp = 1;

std::atomic<int> g_pending{0};
HANDLE g_event = nullptr;  // manual-reset: signalled from the first one on

void Note(int signal) {
  int none = 0;
  g_pending.compare_exchange_strong(none, signal);
  if (g_event) ::SetEvent(g_event);
}

void OnSignal(int signal) {
  // The C runtime puts the default back before it calls a handler.
  std::signal(signal, OnSignal);
  Note(signal == SIGBREAK ? SIGINT : signal);
}

// Runs on a thread of its own. Windows ends the process once the handler
// returns, so it gives the program its few seconds to end in order first.
// Ctrl+C and Ctrl+Break go on to the C runtime's handler, which raises them.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_CLOSE_EVENT: Note(kHangUp); break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: Note(SIGTERM); break;
    default: return FALSE;
  }
  ::Sleep(4500);
  return TRUE;
}

}  // namespace

void InstallTerminationHandlers() {
  if (!g_event) g_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int signal : {SIGTERM, SIGINT, SIGBREAK}) std::signal(signal, OnSignal);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// A window program gets no console event at a log-off or shut-down: its
// windows get WM_QUERYENDSESSION instead.
void NoteSessionEnd() { Note(SIGTERM); }

std::span<const TerminationCause> TerminationCauses() {
  static constexpr TerminationCause kCauses[] = {
      {128 + SIGINT, "Ctrl+C or Ctrl+Break in the console"},
      {128 + kHangUp, "closing the console window"},
      {128 + SIGTERM, "logging off or shutting down"},
  };
  return kCauses;
}

int PendingTermination() { return g_pending.load(); }

InputToWatch TerminationInput() {
  if (!g_event) return {};
  return {.handle = reinterpret_cast<std::intptr_t>(g_event)};
}

void ForgetTermination() {
  g_pending = 0;
  if (g_event) ::ResetEvent(g_event);
}

}  // namespace os
