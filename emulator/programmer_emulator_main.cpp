// programmer-emulator: the programmer device served on a pseudo-terminal,
// so that the application (or a test) can open it like a serial port. The
// terminal's path goes to stdout as one line; the tool serves until SIGTERM
// or SIGINT, and keeps serving while the other side closes and reopens it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "emulator/programmer_device.h"
#include "os/posix/owned_descriptor.h"

namespace {

constexpr char kUsage[] =
    R"(Usage: programmer-emulator [options]

Serves the EPROM programmer device on a pseudo-terminal and prints the
terminal's path on stdout, one line. Serves until SIGTERM or SIGINT; the
other side may close and reopen the terminal as often as it likes.

On a pseudo-terminal there is no DTR line, so the device tells commands from
data by its protocol state: in a dump 0x01 is HostAck, in a programming run
the 2048 bytes after CmdProgram are image bytes. A transaction in the middle
is dropped when the terminal is opened anew, when the other side closes it,
or when it stays quiet for 2 s (less than the application's time-out), so
the next byte is a command again.

Chip:
  --chip FILE            load the chip from FILE (its first 2048 bytes; a
                         missing file is an erased chip, a shorter one is
                         padded with 0xFF) and write it back to FILE on
                         SIGTERM, SIGINT and SIGUSR1
SIGUSR2 takes the chip out of the socket and puts a fresh erased one in (a
batch of chips, one after another); a transaction in the middle is dropped.

Pacing (default 0, answers at once):
  --wire-delay-us N      each byte's time on the wire, each way; 1042 is
                         9600 baud. An answer leaves 2N us after the host
                         byte arrived (3N for two bytes at once)
  --program-pulse-us N   added to the answer of every image byte programmed
  --pacing-report        on exit, print to stderr how late the paced answers
                         left against their moments

Faults:
  --identify-reply B     answer CmdIdentify with B instead of 0x7B
  --silent-after N       answer nothing from host byte N+1 on (counted from
                         start); 0 is a device that never answers
  --two-bytes            send every answer twice, both bytes at once
  --copies-differ-at A   the second copy of every dump differs at address A
  --refuse-program-answer K
                         program answer K (0 answers CmdProgram, K answers
                         image byte K-1) is the refusal, not DeviceAck, and
                         that byte is not programmed; below 2048 it ends
                         the run, so the next byte is a command
  --refusal B            the refusal byte (default 0x00)
  --final-answer B       the answer after image byte 2047 (default 0x01)

  --help                 this text

Numbers are decimal, or hexadecimal with 0x in front.
)";

constexpr auto kHostQuietLimit = std::chrono::seconds(2);
constexpr int kPollMs = 50;
constexpr auto kHungUpPause = std::chrono::milliseconds(5);
// A sleep wakes tens of microseconds late even with the least timer slack
// (some 50 us on a busy virtual machine): the last stretch to an answer's
// moment is spun instead.
constexpr auto kSpinBeforeAnswer = std::chrono::microseconds(100);

// std::chrono::steady_clock is CLOCK_MONOTONIC: the clock the pacing sleeps on.
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_save = 0;
volatile sig_atomic_t g_newChip = 0;

void OnStop(int) { g_stop = 1; }
void OnSave(int) { g_save = 1; }
void OnNewChip(int) { g_newChip = 1; }

bool ParseNumber(const std::string& text, long low, long high, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

struct Options {
  std::string chipFile;
  emulator::Faults faults;
  emulator::Pacing pacing;
  bool pacingReport = false;
};

struct Option {
  const char* name;
  long low;
  long high;
  std::function<void(Options&, long)> apply;
};

const std::vector<Option>& ValueOptions() {
  static const std::vector<Option> options = {
      {"--wire-delay-us", 0, 10'000'000, [](Options& o, long v) { o.pacing.wireByteMicroseconds = int(v); }},
      {"--program-pulse-us", 0, 10'000'000,
       [](Options& o, long v) { o.pacing.programPulseMicroseconds = int(v); }},
      {"--identify-reply", 0, 255, [](Options& o, long v) { o.faults.identifyReply = std::uint8_t(v); }},
      {"--silent-after", 0, 1L << 40, [](Options& o, long v) { o.faults.silentAfterBytes = v; }},
      {"--copies-differ-at", 0, image::kChipSize - 1,
       [](Options& o, long v) { o.faults.secondCopyDiffersAt = int(v); }},
      {"--refuse-program-answer", 0, image::kChipSize,
       [](Options& o, long v) { o.faults.refusedProgramAnswer = int(v); }},
      {"--refusal", 0, 255, [](Options& o, long v) { o.faults.refusal = std::uint8_t(v); }},
      {"--final-answer", 0, 255, [](Options& o, long v) { o.faults.finalAnswer = std::uint8_t(v); }},
  };
  return options;
}

// Gives 0 to go on, or the exit code: 0 after --help, 2 for a bad command line.
int ParseOptions(int argc, char** argv, Options* options, bool* done) {
  *done = false;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help") {
      std::cout << kUsage;
      *done = true;
      return 0;
    }
    if (name == "--two-bytes") {
      options->faults.twoBytesAtOnce = true;
      continue;
    }
    if (name == "--pacing-report") {
      options->pacingReport = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "programmer-emulator: " << name << ": unknown option or missing value\n";
      return 2;
    }
    std::string value = argv[++i];
    if (name == "--chip") {
      options->chipFile = value;
      continue;
    }
    bool known = false;
    for (const Option& option : ValueOptions()) {
      if (name != option.name) continue;
      known = true;
      long number = 0;
      if (!ParseNumber(value, option.low, option.high, &number)) {
        std::cerr << "programmer-emulator: " << name << ": bad value " << value << "\n";
        return 2;
      }
      option.apply(*options, number);
    }
    if (!known) {
      std::cerr << "programmer-emulator: unknown option " << name << "\n";
      return 2;
    }
  }
  return 0;
}

bool LoadChip(const std::string& path, emulator::Chip2716* chip) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return errno == ENOENT;  // no file yet: an erased chip
  emulator::Chip2716::Bytes bytes;
  bytes.fill(image::kErasedByte);
  file.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  if (file.bad()) return false;
  chip->Load(bytes);
  return true;
}

// The chip's bytes into the file at `path`, from its start, cutting what
// was longer; false when the file cannot be opened or written.
bool WriteChip(const std::string& path, const emulator::Chip2716& chip) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(chip.Contents().data()), chip.Contents().size());
  file.close();
  return bool(file);
}

// A regular file is replaced whole, so a reader never sees half a chip; a
// chip file that is a device (/dev/null) is written as it is, never
// replaced by a file of our own.
bool SaveChip(const std::string& path, const emulator::Chip2716& chip) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return WriteChip(path, chip);
  std::string temporary = path + ".part";
  if (!WriteChip(temporary, chip)) return false;
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

void MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
}

// The master side of a new pseudo-terminal; its slave is raw from the start
// so that nothing is echoed or translated before the other side sets it up.
os::OwnedDescriptor OpenTerminal(std::string* slavePath) {
  os::OwnedDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!master.IsValid() || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
    return os::OwnedDescriptor(-1);
  const char* name = ::ptsname(master.Get());
  if (!name) return os::OwnedDescriptor(-1);
  *slavePath = name;
  os::OwnedDescriptor slave(::open(name, O_RDWR | O_NOCTTY));
  if (!slave.IsValid()) return os::OwnedDescriptor(-1);
  MakeRaw(slave.Get());
  MakeRaw(master.Get());
  ::fcntl(master.Get(), F_SETFL, ::fcntl(master.Get(), F_GETFL) | O_NONBLOCK);
  return master;
}

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, kPollMs);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the other side went away; its bytes are lost as on a wire
    }
  }
}

void DiscardInput(int fd) {
  std::uint8_t bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

void InstallSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnSave;
  ::sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = OnNewChip;
  ::sigaction(SIGUSR2, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

bool SaveIfAsked(const Options& options, const emulator::ProgrammerDevice& device) {
  if (options.chipFile.empty()) return true;
  if (SaveChip(options.chipFile, device.Chip())) return true;
  std::cerr << "programmer-emulator: cannot write " << options.chipFile << "\n";
  return false;
}

// Whether anyone opened the terminal since the last look. A host that closes
// and reopens between two polls never shows as a hang-up; its open does.
bool OpenedSinceLastLook(int watch) {
  if (watch < 0) return false;
  alignas(inotify_event) char events[4096];
  bool opened = false;
  for (;;) {
    ssize_t n = ::read(watch, events, sizeof events);
    if (n <= 0) return opened;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & IN_OPEN) opened = true;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

// Sleeps to shortly before the moment on the monotonic clock, then spins to
// it. A relative sleep after each byte would add its wake-up lateness to
// every turn; against a deadline nothing adds up.
void WaitUntil(Clock::time_point moment) {
  auto since =
      std::chrono::duration_cast<std::chrono::nanoseconds>((moment - kSpinBeforeAnswer).time_since_epoch());
  if (since.count() > 0) {
    timespec wake{static_cast<time_t>(since.count() / 1'000'000'000),
                  static_cast<long>(since.count() % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR && !g_stop) {
    }
  }
  while (Clock::now() < moment) {
  }
}

// How late each paced answer left against its moment, for --pacing-report.
class Lateness {
 public:
  void Add(Clock::duration late) {
    microseconds_.push_back(std::chrono::duration<double, std::micro>(late).count());
  }
  void Print() {
    if (microseconds_.empty()) return;
    std::sort(microseconds_.begin(), microseconds_.end());
    auto at = [&](double share) { return microseconds_[std::size_t(share * (microseconds_.size() - 1))]; };
    std::fprintf(stderr,
                 "programmer-emulator: %zu paced answers, late against their moments by "
                 "%.1f us (median), %.1f us (99 %%), %.1f us at most\n",
                 microseconds_.size(), at(0.5), at(0.99), microseconds_.back());
  }

 private:
  std::vector<double> microseconds_;
};

int Serve(int master, int watch, emulator::ProgrammerDevice& device, const Options& options,
          Lateness& lateness) {
  auto lastByte = Clock::now();
  bool hostThere = false;
  while (!g_stop) {
    if (g_save) {
      g_save = 0;
      SaveIfAsked(options, device);
    }
    pollfd ready[2] = {{master, POLLIN, 0}, {watch, POLLIN, 0}};
    int result = ::poll(ready, watch >= 0 ? 2 : 1, kPollMs);
    // The host's bytes came in (at the latest) now: the answers are due from here.
    auto arrived = Clock::now();
    // Looked at after the wait too: a signal sent before the host's next
    // byte has been handled by the time poll returns with that byte.
    if (g_newChip) {
      g_newChip = 0;
      device.Abandon();
      device.Chip().Erase();
    }
    if (result < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (ready[0].revents & POLLHUP) {
      // Nobody has the other side open; a host that comes next starts afresh,
      // without the bytes its predecessor left unanswered.
      if (hostThere) {
        device.Abandon();
        DiscardInput(master);
      }
      hostThere = false;
      std::this_thread::sleep_for(kHungUpPause);
      continue;
    }
    hostThere = true;
    if (!(ready[0].revents & POLLIN)) {
      if (OpenedSinceLastLook(watch)) device.Abandon();
      if (device.InTransaction() && Clock::now() - lastByte > kHostQuietLimit) device.Abandon();
      continue;
    }
    std::uint8_t bytes[64];
    ssize_t n = ::read(master, bytes, sizeof bytes);
    // Looked at after the read: an open that came before these bytes is seen.
    if (OpenedSinceLastLook(watch)) device.Abandon();
    // Bytes that came together are answered one after another, each its own
    // time after the one before, as on a line.
    auto answerDue = arrived;
    for (ssize_t i = 0; i < n; ++i) {
      emulator::Answer answer = device.Receive(bytes[i]);
      answerDue += std::chrono::microseconds(answer.busyMicroseconds);
      if (answer.busyMicroseconds > 0) WaitUntil(answerDue);
      WriteAll(master, answer.bytes);
      if (answer.busyMicroseconds > 0 && options.pacingReport) lateness.Add(Clock::now() - answerDue);
    }
    if (n > 0) lastByte = Clock::now();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool done = false;
  if (int code = ParseOptions(argc, argv, &options, &done); code != 0 || done) return code;

  emulator::ProgrammerDevice device;
  device.FaultSettings() = options.faults;
  device.PacingSettings() = options.pacing;
  if (!options.chipFile.empty() && !LoadChip(options.chipFile, &device.Chip())) {
    std::cerr << "programmer-emulator: cannot read " << options.chipFile << "\n";
    return 1;
  }

  InstallSignals();
  // The default slack of 50 us would let every paced sleep end that late.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  std::string slavePath;
  os::OwnedDescriptor master = OpenTerminal(&slavePath);
  if (!master.IsValid()) {
    std::cerr << "programmer-emulator: no pseudo-terminal: " << std::strerror(errno) << "\n";
    return 1;
  }
  // Without the watch, only a close seen as a hang-up drops a transaction.
  os::OwnedDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (watch.IsValid() && ::inotify_add_watch(watch.Get(), slavePath.c_str(), IN_OPEN) < 0)
    watch = os::OwnedDescriptor(-1);
  std::cout << slavePath << std::endl;

  Lateness lateness;
  int code = Serve(master.Get(), watch.Get(), device, options, lateness);
  if (options.pacingReport) lateness.Print();
  watch = os::OwnedDescriptor(-1);
  master = os::OwnedDescriptor(-1);
  if (!SaveIfAsked(options, device)) return 1;
  return code;
}
