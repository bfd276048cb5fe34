// plain-host-win32: the plainest Win32 host of the programmer, to show
// what Wine itself costs a serial loop: the port opened without overlapped
// I/O, 9600 baud, and each host byte written by WriteFile with DTR off for
// a command byte and on for a data byte (EscapeCommFunction, only when
// that changes), its answer taken by a ReadFile that blocks until a byte
// comes or 4 s pass (COMMTIMEOUTS). No message loop, no window, none of the
// application's code. bench/windows/run runs it under Wine beside
// windows-link-bench, on the same COM33.
//
//   plain-host-win32 [--overlapped] [--server-stat PATH]
//
// --overlapped: the port opened for overlapped I/O, each read and write
// made overlapped and waited for at once (GetOverlappedResult): the same
// loop, to show what overlapped I/O itself costs under Wine.
//
// Identifies the device, then times a dump (4096 turns) and a programming
// run (2049 turns) and prints for each its wall time and CPU time, its
// own and (with --server-stat, as windows-link-bench takes it) the wine
// server's, in windows-link-bench's format.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/plain_turns.h"
#include "bench/windows/cpu_times.h"
#include "link/protocol.h"

#include <windows.h>

namespace {

namespace link = programmer_link;

class PlainHost {
 public:
  PlainHost(HANDLE port, bool overlapped)
      : port_(port), event_(overlapped ? ::CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr) {}
  ~PlainHost() {
    if (event_) ::CloseHandle(event_);
  }
  PlainHost(const PlainHost&) = delete;
  PlainHost& operator=(const PlainHost&) = delete;

  bool Turn(std::uint8_t byte, bool dtrOn, std::uint8_t* answer) {
    if (!Send(byte, dtrOn)) return false;
    return Transfer(true, answer) == 1;
  }
  bool Send(std::uint8_t byte, bool dtrOn) {
    if (dtrOn != dtrOn_) {
      ::EscapeCommFunction(port_, dtrOn ? SETDTR : CLRDTR);
      dtrOn_ = dtrOn;
    }
    return Transfer(false, &byte) == 1;
  }

 private:
  // One byte either way: blocking, or overlapped and waited for (the
  // event's low bit set: no completion packet).
  DWORD Transfer(bool in, std::uint8_t* byte) {
    DWORD moved = 0;
    if (!event_) {
      BOOL done =
          in ? ::ReadFile(port_, byte, 1, &moved, nullptr) : ::WriteFile(port_, byte, 1, &moved, nullptr);
      return done ? moved : 0;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(event_) | 1);
    BOOL done = in ? ::ReadFile(port_, byte, 1, &moved, &overlapped)
                   : ::WriteFile(port_, byte, 1, &moved, &overlapped);
    if (done) return moved;
    if (::GetLastError() != ERROR_IO_PENDING) return 0;
    return ::GetOverlappedResult(port_, &overlapped, &moved, TRUE) ? moved : 0;
  }

  HANDLE port_;
  HANDLE event_;
  bool dtrOn_ = true;
};

bool Dump(PlainHost& host) { return bench::DumpTurns(host); }
bool Program(PlainHost& host) { return bench::ProgramTurns(host, bench::ProgrammedPattern()); }

// Printed beside the figures: how the port is driven.
const char* g_kind = "";

bool Timed(const char* what, bool (*run)(PlainHost&), PlainHost& host, const std::string& serverStat) {
  double cpu = bench::ProcessCpuSeconds(), server = bench::ServerCpuSeconds(serverStat);
  auto start = std::chrono::steady_clock::now();
  bool ok = run(host);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::fprintf(stderr, "plain-host-win32: the %s did not get its answers\n", what);
    return false;
  }
  std::printf("windows %s wall %.3f s cpu %.3f s server %.3f s (plain Win32 host%s)\n", what, wall,
              bench::ProcessCpuSeconds() - cpu, bench::ServerCpuSeconds(serverStat) - server, g_kind);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string serverStat;
  bool overlapped = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--server-stat") == 0 && i + 1 < argc) {
      serverStat = argv[++i];
    } else if (std::strcmp(argv[i], "--overlapped") == 0) {
      overlapped = true;
      g_kind = ", overlapped";
    } else {
      std::fprintf(stderr, "usage: plain-host-win32 [--overlapped] [--server-stat PATH]\n");
      return 2;
    }
  }
  HANDLE port = ::CreateFileW(L"\\\\.\\COM33", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "plain-host-win32: COM33 cannot be opened (error %lu)\n", ::GetLastError());
    return 1;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ::GetCommState(port, &dcb);
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = FALSE;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadTotalTimeoutConstant = 4000;
  if (!::SetCommState(port, &dcb) || !::SetCommTimeouts(port, &timeouts)) {
    std::fprintf(stderr, "plain-host-win32: COM33 cannot be set up (error %lu)\n", ::GetLastError());
    return 1;
  }
  ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  PlainHost host(port, overlapped);
  std::uint8_t answer = 0;
  bool ok = host.Turn(link::CmdIdentify, false, &answer) && answer == link::IdentifyReply;
  if (!ok) std::fprintf(stderr, "plain-host-win32: no programmer on COM33\n");
  ok = ok && Timed("dump", Dump, host, serverStat) && Timed("programming", Program, host, serverStat);
  ::CloseHandle(port);
  return ok ? 0 : 1;
}
