// plain-host-win32: the plainest Win32 host of the programmer, to show
// what Wine itself costs a serial loop: the port opened without overlapped
// I/O, 9600 baud, and each host byte written by WriteFile with DTR off for
// a command byte and on for a data byte (EscapeCommFunction, only when
// that changes), its answer taken by a ReadFile that blocks until a byte
// comes or 4 s pass (COMMTIMEOUTS). No message loop, no window, none of the
// application's code. bench/windows/run runs it under Wine beside
// windows-link-bench, on the same COM33.
//
//   plain-host-win32 [--server-stat PATH]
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
#include <vector>

#include "bench/windows/cpu_times.h"
#include "link/protocol.h"

#include <windows.h>

namespace {

namespace link = programmer_link;

class PlainHost {
 public:
  explicit PlainHost(HANDLE port) : port_(port) {}

  bool Turn(std::uint8_t byte, bool dtrOn, std::uint8_t* answer) {
    if (!Send(byte, dtrOn)) return false;
    DWORD read = 0;
    return ::ReadFile(port_, answer, 1, &read, nullptr) && read == 1;
  }
  bool Send(std::uint8_t byte, bool dtrOn) {
    if (dtrOn != dtrOn_) {
      ::EscapeCommFunction(port_, dtrOn ? SETDTR : CLRDTR);
      dtrOn_ = dtrOn;
    }
    DWORD written = 0;
    return ::WriteFile(port_, &byte, 1, &written, nullptr) && written == 1;
  }

 private:
  HANDLE port_;
  bool dtrOn_ = true;
};

bool Dump(PlainHost& host) {
  std::uint8_t answer = 0;
  if (!host.Turn(link::CmdDump, false, &answer)) return false;
  for (int i = 1; i < link::kDumpBytes; ++i) {
    if (!host.Turn(link::HostAck, true, &answer)) return false;
  }
  return host.Send(link::CmdEnd, false);
}

bool Program(PlainHost& host) {
  std::uint8_t answer = 0;
  if (!host.Turn(link::CmdProgram, false, &answer) || answer != link::DeviceAck) return false;
  for (int a = 0; a < image::kChipSize; ++a) {
    if (!host.Turn(std::uint8_t(0xFF - (a & 0x0F)), true, &answer)) return false;
  }
  return host.Send(link::CmdEnd, false);
}

bool Timed(const char* what, bool (*run)(PlainHost&), PlainHost& host, const std::string& serverStat) {
  double cpu = bench::ProcessCpuSeconds(), server = bench::ServerCpuSeconds(serverStat);
  auto start = std::chrono::steady_clock::now();
  bool ok = run(host);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::fprintf(stderr, "plain-host-win32: the %s did not get its answers\n", what);
    return false;
  }
  std::printf("windows %s wall %.3f s cpu %.3f s server %.3f s (plain Win32 host)\n", what, wall,
              bench::ProcessCpuSeconds() - cpu, bench::ServerCpuSeconds(serverStat) - server);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string serverStat;
  if (argc == 3 && std::strcmp(argv[1], "--server-stat") == 0) {
    serverStat = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: plain-host-win32 [--server-stat PATH]\n");
    return 2;
  }
  HANDLE port =
      ::CreateFileW(L"\\\\.\\COM33", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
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
  PlainHost host(port);
  std::uint8_t answer = 0;
  bool ok = host.Turn(link::CmdIdentify, false, &answer) && answer == link::IdentifyReply;
  if (!ok) std::fprintf(stderr, "plain-host-win32: no programmer on COM33\n");
  ok = ok && Timed("dump", Dump, host, serverStat) && Timed("programming", Program, host, serverStat);
  ::CloseHandle(port);
  return ok ? 0 : 1;
}
