// link-bench: times the application's own link code (the termios ports, the
// search, the dump and programming transactions) against whatever device the
// port names lead to, side by side with two floors. bench/run starts it in a
// private mount namespace in which /dev/ttyUSB0 (COM33) is the programmer
// emulator's pseudo-terminal, paced at the wire time of 9600 baud or
// unpaced, or in which no port exists.
//
//   link-bench [--search N] [--dumps N] [--programs N] [--hosts LIST]
//              [--plain-device PATH] [--wire-us N] [--pulse-us N]
//              [--memory-reads N --editor-module PATH]
//
// Three hosts make the same turns, one run of each in turn so that the
// machine's drift falls on all three alike:
//   app    the transactions through the receive loop, with the programmer
//          dialog's link host (event waits, progress bar), DTR switching and
//          checks, as the application runs them;
//   bare   the same turns straight on the same port code, each answer taken by
//          spinning on the port's byte count: the floor of device, terminal
//          and port code;
//   plain  the same turns by open, write and read on the raw terminal at
//          --plain-device (not the application's code): the floor of device,
//          terminal and machine.
// --hosts is a comma-separated subset (default app,bare, and plain when
// --plain-device is given). --wire-us and --pulse-us tell it the pacing the
// emulator was given, to print the wire limit; they change nothing else.
// --memory-reads N shows the main window's hex view (from the editor module
// at --editor-module) and, after the timed runs, reads the chip N more
// times in the same session, each shown in the view as the application
// shows it, and prints the resident memory before and after.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/plain_host.h"
#include "bench/plain_turns.h"
#include "dialogs/toolkit_link_host.h"
#include "image/chip_image.h"
#include "image/hex_view.h"
#include "link/discovery.h"
#include "link/link_host.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "link/transactions.h"
#include "objects/objects.h"
#include "os/serial_ports.h"
#include "os/system_serial_ports.h"
#include "toolkit/editor.h"
#include "toolkit/toolkit.h"

namespace {

namespace link = programmer_link;

enum class Host { App, Bare, Plain };

struct HostInfo {
  Host host;
  const char* name;   // as --hosts takes it
  const char* words;  // as the figures show it
};
constexpr HostInfo kHosts[] = {
    {Host::App, "app", "application's link code"},
    {Host::Bare, "bare", "bare loop, same port code"},
    {Host::Plain, "plain", "plain host, raw terminal"},
};

const HostInfo& InfoOf(Host host) {
  return *std::find_if(std::begin(kHosts), std::end(kHosts),
                       [&](const HostInfo& info) { return info.host == host; });
}

struct Options {
  int searches = 1;
  int dumps = 1;
  int programs = 1;
  std::vector<Host> hosts;
  std::string plainDevice;
  double wireMicroseconds = 0;   // per byte, each way
  double pulseMicroseconds = 0;  // per image byte programmed
  int memoryReads = 0;
  std::string editorModule;
};

bool ParseCount(const char* text, int* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || parsed < 0 || parsed > 100000) return false;
  *value = int(parsed);
  return true;
}

bool ParseHosts(const std::string& list, std::vector<Host>* hosts) {
  hosts->clear();
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = std::min(list.find(',', start), list.size());
    std::string name = list.substr(start, comma - start);
    auto known = std::find_if(std::begin(kHosts), std::end(kHosts),
                              [&](const HostInfo& info) { return name == info.name; });
    if (known == std::end(kHosts)) return false;
    hosts->push_back(known->host);
    start = comma + 1;
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  bool hostsGiven = false;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    std::string name = argv[i];
    const char* text = argv[i + 1];
    int value = 0;
    if (name == "--hosts") {
      if (!ParseHosts(text, &options->hosts)) return false;
      hostsGiven = true;
      continue;
    }
    if (name == "--plain-device") {
      options->plainDevice = text;
      continue;
    }
    if (name == "--editor-module") {
      options->editorModule = text;
      continue;
    }
    if (!ParseCount(text, &value)) return false;
    if (name == "--search")
      options->searches = value;
    else if (name == "--dumps")
      options->dumps = value;
    else if (name == "--programs")
      options->programs = value;
    else if (name == "--wire-us")
      options->wireMicroseconds = value;
    else if (name == "--pulse-us")
      options->pulseMicroseconds = value;
    else if (name == "--memory-reads")
      options->memoryReads = value;
    else
      return false;
  }
  if (!hostsGiven) {
    options->hosts = {Host::App, Host::Bare};
    if (!options->plainDevice.empty()) options->hosts.push_back(Host::Plain);
  }
  bool plain = std::count(options->hosts.begin(), options->hosts.end(), Host::Plain) != 0;
  if (options->memoryReads > 0 && options->editorModule.empty()) return false;
  return !plain || !options->plainDevice.empty();
}

// VmRSS of /proc/self/status, in kB; 0 where it cannot be read.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  return 0;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Sample {
  double wall;
  double cpu;
  bool ok;
};

Sample Measure(const std::function<bool()>& run) {
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  bool ok = run();
  double cpu = CpuSeconds() - cpuStart;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {wall, cpu, ok};
}

const char* StatusName(link::Status status) {
  switch (status) {
    case link::StatusOk: return "StatusOk";
    case link::StatusNoAnswer: return "StatusNoAnswer";
    case link::StatusMismatch: return "StatusMismatch";
    case link::StatusUnstable: return "StatusUnstable";
  }
  return "?";
}

// One transaction's turns as the hosts make them: the host bytes, each
// answered by one device byte, then the end byte, which has none.
struct Turns {
  const char* name;
  std::vector<std::uint8_t> hostBytes;
  std::function<void()> transaction;  // the application's own
  double wireLimit;                   // seconds; 0 when unpaced
};

// The turns straight on the port interface, on the open programmer port.
bool BareTurns(const Turns& turns, os::SerialPorts& ports) {
  constexpr int kPort = objects::kProgrammerPort;
  for (std::uint8_t byte : turns.hostBytes) {
    ports.Write(kPort, &byte, 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (ports.BytesIn(kPort) < 1) {
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    ports.Read(kPort, &byte, 1);
  }
  std::uint8_t end = link::CmdEnd;
  ports.Write(kPort, &end, 1);
  return true;
}

// The plain host needs the terminal to itself: the application's connection
// is closed for it and found again by a search afterwards (not timed).
bool PlainTurns(const Turns& turns, const std::string& device, os::SerialPorts& ports) {
  ports.Close(objects::kProgrammerPort);
  return bench::PlainHostTurns(device, turns.hostBytes, link::CmdEnd);
}

bool AppTurns(const Turns& turns, const link::Link& app) {
  turns.transaction();
  if (app.OperationStatus() == link::StatusOk) return true;
  std::printf("  the application's %s ended with %s\n", turns.name, StatusName(app.OperationStatus()));
  return false;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs each host in turn, `runs` times, and prints the medians side by side:
// wall time, its ratio to the wire limit and to the bare loop, the extra
// per turn over the bare loop, and CPU time. Gives false when a run failed.
bool Compare(const Turns& turns, int runs, const Options& options, link::Link& app) {
  if (runs == 0) return true;
  std::map<Host, std::vector<Sample>> samples;
  for (int run = 0; run < runs; ++run) {
    for (Host host : options.hosts) {
      if (host == Host::Plain) {
        samples[host].push_back(Measure([&] { return PlainTurns(turns, options.plainDevice, app.Ports()); }));
        app.FindProgrammer();
        if (app.OperationStatus() != link::StatusOk) return false;
      } else if (host == Host::Bare) {
        samples[host].push_back(Measure([&] { return BareTurns(turns, app.Ports()); }));
      } else {
        samples[host].push_back(Measure([&] { return AppTurns(turns, app); }));
      }
    }
  }
  const int count = int(turns.hostBytes.size());
  std::printf("%s, %d turns, %d run(s) of each host, medians", turns.name, count, runs);
  if (turns.wireLimit > 0) std::printf(", wire limit %.3f s", turns.wireLimit);
  std::printf(":\n");
  std::map<Host, double> wall, cpu;
  bool ok = true;
  for (Host host : options.hosts) {
    std::vector<double> walls, cpus;
    for (const Sample& sample : samples[host]) {
      ok = ok && sample.ok;
      walls.push_back(sample.wall);
      cpus.push_back(sample.cpu);
    }
    wall[host] = Median(walls);
    cpu[host] = Median(cpus);
  }
  for (Host host : options.hosts) {
    std::printf("  %-5s %-27s wall %7.3f s  %7.1f us/turn  cpu %6.3f s", InfoOf(host).name,
                InfoOf(host).words, wall[host], wall[host] / count * 1e6, cpu[host]);
    if (turns.wireLimit > 0) std::printf("  x%.3f wire", wall[host] / turns.wireLimit);
    if (wall.count(Host::Bare)) {
      std::printf("  x%.3f bare  %+6.1f us/turn over bare", wall[host] / wall[Host::Bare],
                  (wall[host] - wall[Host::Bare]) / count * 1e6);
    }
    std::printf("\n");
  }
  if (!ok) std::printf("  a run failed: an answer did not come, or the device could not be opened\n");
  return ok;
}

std::vector<std::uint8_t> DumpHostBytes() {
  std::vector<std::uint8_t> bytes(link::kDumpBytes, link::HostAck);
  bytes.front() = link::CmdDump;
  return bytes;
}

std::vector<std::uint8_t> ProgramHostBytes(const image::ChipBytes& chip) {
  std::vector<std::uint8_t> bytes(chip.size() + 1, link::CmdProgram);
  std::copy(chip.begin(), chip.end(), bytes.begin() + 1);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s [--search N] [--dumps N] [--programs N] [--hosts app,bare,plain] "
                 "[--plain-device PATH] [--wire-us N] [--pulse-us N] "
                 "[--memory-reads N --editor-module PATH]\n",
                 argv[0]);
    return 2;
  }

  // The transactions draw on the programmer dialog's progress bar and phase
  // text through the dialog's own link host and count the no-progress
  // timer's ticks, as in the application.
  toolkit::Toolkit toolkit;
  const auto ports = os::MakeSystemSerialPorts();
  image::ChipBytes chip = image::ErasedImage();
  dialogs::ToolkitLinkHost host(chip);
  link::Link app(*ports, host, chip);
  auto& ui = toolkit::Ui();
  if (options.memoryReads > 0) {
    auto editor = toolkit::LoadEditorModule(options.editorModule);
    if (!editor) {
      std::fprintf(stderr, "link-bench: the editor module %s cannot be loaded\n",
                   options.editorModule.c_str());
      return 1;
    }
    ui.SetEditorFactory(std::move(editor));
    ui.OpenWindow(objects::kMainWindow, 725, 600, "ZARMEK");
    image::CreateHexView();
    image::RenderHexView(chip);
  }
  ui.OpenWindow(objects::kDialogWindow, dialogs::kProgrammerDialogWidth, dialogs::kProgrammerDialogHeight,
                "ZARMEK");
  dialogs::CreateProgressGadgets();
  ui.StartTimer(objects::kDialogWindow, objects::kNoProgressTimer, link::kNoProgressTimerPeriodMs,
                [&app] { app.NoProgressTick(); });

  // The first search starts from nothing and tries COM255 down; later ones
  // find the programmer again on the connection still open.
  std::vector<Sample> searches;
  for (int i = 0; i < options.searches; ++i) {
    searches.push_back(Measure([&app] {
      app.FindProgrammer();
      return app.OperationStatus() == link::StatusOk;
    }));
  }
  if (!searches.empty()) {
    const Sample& first = searches.front();
    std::printf("search    first: wall %8.3f s  cpu %7.3f s  -> %s, last port tried %s\n", first.wall,
                first.cpu, first.ok ? "StatusOk" : "StatusNoAnswer", app.LastPortName().c_str());
    if (searches.size() > 1) {
      std::vector<double> walls, cpus;
      for (auto it = searches.begin() + 1; it != searches.end(); ++it) {
        walls.push_back(it->wall);
        cpus.push_back(it->cpu);
      }
      std::printf("search    again, %zu run(s), median: wall %8.3f s  cpu %7.3f s\n", walls.size(),
                  Median(walls), Median(cpus));
    }
    if (!searches.back().ok) {
      ui.CloseAll();
      return 0;  // no programmer: nothing more to time
    }
  }

  // A turn is one host byte and the device's answer: 2 wire bytes.
  const double turnWire = 2 * options.wireMicroseconds / 1e6;
  bool ok = Compare({"dump (Read)", DumpHostBytes(), [&app] { app.ReadChip(); }, link::kDumpBytes * turnWire},
                    options.dumps, options, app);

  chip = bench::ProgrammedPattern();
  const Turns program{"programming", ProgramHostBytes(chip), [&app] { app.ProgramChip(); },
                      (image::kChipSize + 1) * turnWire + image::kChipSize * options.pulseMicroseconds / 1e6};
  ok = Compare(program, options.programs, options, app) && ok;

  if (options.memoryReads > 0) {
    // One read first, so that what a first read sets up once is not counted;
    // the figure half-way tells what settles early from what grows per read.
    app.ReadChip();
    const long before = ResidentKilobytes();
    long halfway = before;
    for (int i = 0; i < options.memoryReads && app.OperationStatus() == link::StatusOk; ++i) {
      if (i == options.memoryReads / 2) halfway = ResidentKilobytes();
      app.ReadChip();
    }
    const long after = ResidentKilobytes();
    ok = app.OperationStatus() == link::StatusOk && ok;
    std::printf(
        "memory    %d reads shown in the hex view, one session: resident %ld kB, %ld kB half-way, "
        "%ld kB after (%+ld kB; %+ld kB over the second half)\n",
        options.memoryReads, before, halfway, after, after - before, after - halfway);
  }

  ui.CloseAll();
  return ok ? 0 : 1;
}
