// link-bench: times the application's own link code (the termios ports, the
// search, the dump and programming transactions) against whatever device the
// port names lead to. bench/run starts it in a private mount namespace in
// which /dev/ttyUSB0 (COM33) is the programmer emulator's pseudo-terminal,
// paced at the wire time of 9600 baud or unpaced, or in which no port exists.
//
//   link-bench [--search N] [--dumps N] [--bare-dumps N] [--programs N] [--wire-us N] [--pulse-us N]
//
// A bare dump is the floor the device, the terminal and the port code set:
// the same 4096 turns, each answer taken by spinning on the port's byte
// count, without the receive loop's event waits, progress bar or checks.
//
// --wire-us and --pulse-us tell it the pacing the emulator was given, to
// print the wire limit beside each wall time; they change nothing else.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/chip_image.h"
#include "link/discovery.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "link/transactions.h"
#include "platform/objects.h"
#include "platform/serial_ports.h"
#include "platform/toolkit.h"

namespace {

namespace link = programmer_link;

struct Options {
  int searches = 1;
  int dumps = 1;
  int bareDumps = 0;
  int programs = 1;
  double wireMicroseconds = 0;   // per byte, each way
  double pulseMicroseconds = 0;  // per image byte programmed
};

bool ParseCount(const char* text, int* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || parsed < 0 || parsed > 100000) return false;
  *value = int(parsed);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    std::string name = argv[i];
    int value = 0;
    if (!ParseCount(argv[i + 1], &value)) return false;
    if (name == "--search") options->searches = value;
    else if (name == "--dumps") options->dumps = value;
    else if (name == "--bare-dumps") options->bareDumps = value;
    else if (name == "--programs") options->programs = value;
    else if (name == "--wire-us") options->wireMicroseconds = value;
    else if (name == "--pulse-us") options->pulseMicroseconds = value;
    else return false;
  }
  return true;
}

double CpuSeconds() {
  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Sample {
  double wall;
  double cpu;
  link::Status status;
};

Sample Measure(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuSeconds();
  run();
  double cpu = CpuSeconds() - cpuStart;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {wall, cpu, link::OperationStatus()};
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

// Prints the median of the samples: wall time, and per turn; the wire limit
// when the device is paced. Gives false when a run did not end with StatusOk.
bool Report(const char* what, std::vector<Sample> samples, int turns, double wireLimit) {
  if (samples.empty()) return true;
  for (const Sample& sample : samples) {
    if (sample.status != link::StatusOk) {
      std::printf("%-9s ended with %s\n", what, StatusName(sample.status));
      return false;
    }
  }
  std::sort(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.wall < b.wall; });
  const Sample& median = samples[samples.size() / 2];
  std::printf("%-9s %2zu run(s), median: wall %8.3f s  cpu %7.3f s  per turn: wall %7.1f us  cpu %6.1f us",
              what, samples.size(), median.wall, median.cpu, median.wall / turns * 1e6,
              median.cpu / turns * 1e6);
  if (wireLimit > 0) std::printf("  wire limit %.3f s, ratio %.3f", wireLimit, median.wall / wireLimit);
  std::printf("\n");
  return true;
}

// One dump exchange on the open programmer port, straight on the port
// interface. Gives StatusNoAnswer when an answer does not come within a second.
void BareDump() {
  platform::SerialPorts& ports = platform::Ports();
  constexpr int kPort = platform::kProgrammerPort;
  link::SetOperationStatus(link::StatusOk);
  for (int turn = 0; turn < link::kDumpBytes; ++turn) {
    std::uint8_t byte = turn == 0 ? link::CmdDump : link::HostAck;
    ports.Write(kPort, &byte, 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (ports.BytesIn(kPort) < 1) {
      if (std::chrono::steady_clock::now() > deadline) {
        link::SetOperationStatus(link::StatusNoAnswer);
        return;
      }
    }
    ports.Read(kPort, &byte, 1);
  }
  std::uint8_t end = link::CmdEnd;
  ports.Write(kPort, &end, 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s [--search N] [--dumps N] [--bare-dumps N] [--programs N] [--wire-us N] "
                 "[--pulse-us N]\n",
                 argv[0]);
    return 2;
  }

  // The transactions draw on the programmer dialog's progress bar and phase
  // text and count the no-progress timer's ticks, as in the application.
  platform::Toolkit toolkit;
  auto& ui = platform::Ui();
  ui.OpenWindow(platform::kDialogWindow, 490, 300, "ZARMEK");
  ui.CreateLabel(platform::kPhaseText, 10, 220, 250, 20, "");
  ui.CreateProgressBar(platform::kProgressBar, 10, 240, 470, 30, 0, 0);
  ui.StartTimer(platform::kDialogWindow, platform::kNoProgressTimer, link::kNoProgressTimerPeriodMs,
                link::NoProgressTick);

  // A turn is one host byte and the device's answer: 2 wire bytes.
  const double turnWire = 2 * options.wireMicroseconds / 1e6;
  constexpr int kDumpTurns = link::kDumpBytes;         // CmdDump, then 4095 HostAck
  constexpr int kProgramTurns = image::kChipSize + 1;  // CmdProgram, then 2048 image bytes
  bool ok = true;

  // The first search starts from nothing and tries COM255 down; later ones
  // find the programmer again on the connection still open.
  std::vector<Sample> searches;
  for (int i = 0; i < options.searches; ++i) searches.push_back(Measure(link::FindProgrammer));
  if (!searches.empty()) {
    const Sample& first = searches.front();
    std::printf("search    first: wall %8.3f s  cpu %7.3f s  -> %s, last port tried %s\n", first.wall,
                first.cpu, StatusName(first.status), link::LastPortName().c_str());
    if (searches.size() > 1) {
      std::vector<Sample> again(searches.begin() + 1, searches.end());
      std::sort(again.begin(), again.end(), [](auto& a, auto& b) { return a.wall < b.wall; });
      std::printf("search    again, %zu run(s), median: wall %8.3f s  cpu %7.3f s\n", again.size(),
                  again[again.size() / 2].wall, again[again.size() / 2].cpu);
    }
    if (searches.back().status != link::StatusOk) {
      ui.CloseAll();
      return 0;  // no programmer: nothing more to time
    }
  }

  std::vector<Sample> dumps;
  for (int i = 0; i < options.dumps; ++i) dumps.push_back(Measure(link::ReadChip));
  ok = Report("dump", dumps, kDumpTurns, kDumpTurns * turnWire) && ok;
  std::vector<Sample> bareDumps;
  for (int i = 0; i < options.bareDumps; ++i) bareDumps.push_back(Measure(BareDump));
  ok = Report("bare dump", bareDumps, kDumpTurns, kDumpTurns * turnWire) && ok;

  // A pattern that an erased chip can take, programmed over and over: the
  // device ANDs each byte into the chip, so every run moves the same bytes.
  image::ChipBytes& chip = image::ChipImage();
  for (int a = 0; a < image::kChipSize; ++a) chip[a] = std::uint8_t(0xFF - (a & 0x0F));
  std::vector<Sample> programs;
  for (int i = 0; i < options.programs; ++i) programs.push_back(Measure(link::ProgramChip));
  ok = Report("program", programs, kProgramTurns,
              kProgramTurns * turnWire + image::kChipSize * options.pulseMicroseconds / 1e6) && ok;

  ui.CloseAll();
  return ok ? 0 : 1;
}
