#include "os/termination.h"

#include <windows.h>

#include <atomic>
#include <csignal>

#include "os/windows/console_events.h"

namespace os {
namespace {

// What tells a Windows process to end, each under the number of the signal
// it stands for, so that the exit code (128 plus the number) says the same
// as on Linux: Ctrl+C and Ctrl+Break as SIGINT, the console's window
// closing as SIGHUP, a log-off or shut-down as SIGTERM; and each with the
// words the run's last line names it by.
constexpr int kHangUp = 1;

struct Cause {
  int signal;
  const char* words;
};
enum CauseIndex { kCtrlC, kCtrlBreak, kConsoleClosed, kSessionEnd, kTerminate };
constexpr Cause kCauses[] = {
    {SIGINT, "Ctrl+C"},
    {SIGINT, "Ctrl+Break"},
    {kHangUp, "закрыто окно консоли"},
    {SIGTERM, "завершение сеанса Windows"},
    // Raised by the program itself (the C runtime's raise): nothing outside
    // sends it on Windows.
    {SIGTERM, "SIGTERM"},
};

// The first cause's index plus one; 0 while none.
std::atomic<int> g_pending{0};
HANDLE g_event = nullptr;  // manual-reset: signalled from the first one on

void Note(CauseIndex cause) {
  int none = 0;
  g_pending.compare_exchange_strong(none, cause + 1);
  if (g_event) ::SetEvent(g_event);
}

void OnSignal(int signal) {
  // The C runtime puts the default back before it calls a handler.
  std::signal(signal, OnSignal);
  Note(signal == SIGINT ? kCtrlC : signal == SIGBREAK ? kCtrlBreak : kTerminate);
}

// Runs on a thread of its own. Windows ends the process once the handler
// returns, so it gives the program its few seconds to end in order first.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!NoteConsoleEvent(event)) return FALSE;
  ::Sleep(4500);
  return TRUE;
}

}  // namespace

// Ctrl+C and Ctrl+Break go on to the C runtime's handler, which raises them.
bool NoteConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_CLOSE_EVENT: Note(kConsoleClosed); return true;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: Note(kSessionEnd); return true;
    default: return false;
  }
}

void InstallTerminationHandlers() {
  if (!g_event) g_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int signal : {SIGTERM, SIGINT, SIGBREAK}) std::signal(signal, OnSignal);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// A window program gets no console event at a log-off or shut-down: its
// windows get WM_QUERYENDSESSION instead.
void NoteSessionEnd() { Note(kSessionEnd); }

std::span<const TerminationCause> TerminationCauses() {
  static constexpr TerminationCause kHelpCauses[] = {
      {128 + SIGINT, "Ctrl+C or Ctrl+Break in the console"},
      {128 + kHangUp, "closing the console window"},
      {128 + SIGTERM, "logging off or shutting down"},
  };
  return kHelpCauses;
}

int PendingTermination() {
  const int pending = g_pending.load();
  return pending ? kCauses[pending - 1].signal : 0;
}

std::string PendingTerminationWords() {
  const int pending = g_pending.load();
  return pending ? std::string("остановлено: ") + kCauses[pending - 1].words : std::string();
}

InputToWatch TerminationInput() {
  if (!g_event) return {};
  return {.handle = reinterpret_cast<std::intptr_t>(g_event)};
}

void ForgetTermination() {
  g_pending = 0;
  if (g_event) ::ResetEvent(g_event);
}

}  // namespace os
