// windows-link-bench: times the Windows program's link code (the Win32
// ports, the search, the dump and programming transactions through the
// receive loop) under Wine against the programmer emulator that the
// prefix maps to COM33. bench/windows/run runs it in turn with the Linux
// build's link-bench against the same emulator, paced at 9600 baud.
//
//   windows-link-bench [--dumps N] [--programs N] [--watch pending-read|comm-event|none]
//                      [--host dialog|message-loop] [--server-stat PATH]
//
// --host dialog (the default): the transactions run as in the program,
// through the programmer dialog's link host on the Win32 toolkit (its timed
// event wait, the progress bar and phase text painted on the display), with
// the no-progress timer running. --host message-loop: the same timed wait
// made directly (MsgWaitForMultipleObjects on the watched event, then every
// message dispatched), with nothing painted: the link code and the ports
// alone. --watch chooses the ports' input watch, to compare them.
//
// Each run prints its wall time and the process's CPU time (user and
// kernel, GetProcessTimes) and, with --server-stat, the wine server's: PATH
// is the server's /proc/PID/stat as Wine shows it (Z:\proc\PID\stat),
// read before and after the run (its utime and stime, in ticks of 1/100 s).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "bench/plain_turns.h"
#include "bench/windows/cpu_times.h"
#include "dialogs/toolkit_link_host.h"
#include "image/chip_image.h"
#include "link/discovery.h"
#include "link/link_host.h"
#include "link/serial_link.h"
#include "link/transactions.h"
#include "objects/objects.h"
#include "os/windows/win32_serial_ports.h"
#include "toolkit/toolkit.h"

#include <windows.h>

namespace {

namespace link = programmer_link;

class MessageLoopHost : public link::LinkHost {
 public:
  void Wait(int milliseconds, std::span<const os::InputToWatch> watched) override {
    std::vector<HANDLE> handles;
    for (const os::InputToWatch& input : watched)
      if (input.IsSet()) handles.push_back(reinterpret_cast<HANDLE>(input.handle));
    ::MsgWaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                handles.empty() ? nullptr : handles.data(), FALSE,
                                static_cast<DWORD>(milliseconds), QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
  void ShowPhaseText(const std::string&) override {}
  void SetProgressMaximum(int) override {}
  void SetProgressValue(int) override {}
  void ShowImageRead() override {}
};

struct Sample {
  double wall, cpu, server;
};

Sample Measure(link::Link& app, void (link::Link::*transaction)(), const std::string& serverStat) {
  double cpu = bench::ProcessCpuSeconds(), server = bench::ServerCpuSeconds(serverStat);
  auto start = std::chrono::steady_clock::now();
  (app.*transaction)();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {wall, bench::ProcessCpuSeconds() - cpu, bench::ServerCpuSeconds(serverStat) - server};
}

}  // namespace

int main(int argc, char** argv) {
  int dumps = 1, programs = 1;
  std::string serverStat;
  os::InputWatch watch = os::InputWatch::PendingRead;
  bool dialogHost = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--dumps") == 0)
      dumps = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--programs") == 0)
      programs = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--server-stat") == 0)
      serverStat = argv[i + 1];
    else if (std::strcmp(argv[i], "--host") == 0)
      dialogHost = std::strcmp(argv[i + 1], "message-loop") != 0;
    else if (std::strcmp(argv[i], "--watch") == 0)
      watch = std::strcmp(argv[i + 1], "none") == 0           ? os::InputWatch::None
              : std::strcmp(argv[i + 1], "pending-read") == 0 ? os::InputWatch::PendingRead
                                                              : os::InputWatch::CommEvent;
    else {
      std::fprintf(
          stderr,
          "usage: windows-link-bench [--dumps N] [--programs N] [--watch pending-read|comm-event|none]"
          " [--host dialog|message-loop] [--server-stat PATH]\n");
      return 2;
    }
  }
  toolkit::Toolkit toolkit;
  const auto ports = os::MakeWin32SerialPorts(os::ComNameToDevicePath, {}, watch);
  image::ChipBytes chip = image::ErasedImage();
  dialogs::ToolkitLinkHost dialog(chip);
  MessageLoopHost messageLoop;
  link::Link app(*ports, dialogHost ? static_cast<link::LinkHost&>(dialog) : messageLoop, chip);
  auto& ui = toolkit::Ui();
  ui.OpenWindow(objects::kDialogWindow, dialogs::kProgrammerDialogWidth, dialogs::kProgrammerDialogHeight,
                "ZARMEK");
  dialogs::CreateProgressGadgets();
  ui.StartTimer(objects::kDialogWindow, objects::kNoProgressTimer, link::kNoProgressTimerPeriodMs,
                [&app] { app.NoProgressTick(); });

  app.FindProgrammer();
  if (app.OperationStatus() != link::StatusOk) {
    std::printf("no programmer found (last port tried %s)\n", app.LastPortName().c_str());
    return 1;
  }
  const char* watchName = watch == os::InputWatch::None          ? "none"
                          : watch == os::InputWatch::PendingRead ? "pending-read"
                                                                 : "comm-event";
  const char* hostName = dialogHost ? "dialog" : "message-loop";
  auto print = [&](const char* what, const Sample& sample) {
    std::printf("windows %s wall %.3f s cpu %.3f s server %.3f s (watch %s, host %s)\n", what, sample.wall,
                sample.cpu, sample.server, watchName, hostName);
  };
  for (int i = 0; i < dumps; ++i) {
    print("dump", Measure(app, &link::Link::ReadChip, serverStat));
    if (app.OperationStatus() != link::StatusOk) return 1;
  }
  chip = bench::ProgrammedPattern();
  for (int i = 0; i < programs; ++i) {
    print("programming", Measure(app, &link::Link::ProgramChip, serverStat));
    if (app.OperationStatus() != link::StatusOk) return 1;
  }
  ports->CloseAll();
  ui.CloseAll();
  return 0;
}
