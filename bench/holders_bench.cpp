// holders-bench: what the search pays to learn which other processes hold
// its ports, with many processes running. Starts <processes> sleeping
// children, each with <descriptors> descriptors open, makes <ports>
// pseudo-terminals the candidates, and measures
//   - the look of one port at a time, as each open did it before a search
//     looked once for all (the time for one port, and for all of them);
//   - the one look of a search for all the ports at once, through the
//     termios ports' BeginSearch, with the window system's turn every 10 ms:
//     its time, the number of turns, and the longest time without one.
//
//   holders-bench [--processes N] [--descriptors D] [--ports P] [--repeat R]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "os/linux/port_claims.h"
#include "os/linux/termios_serial_ports.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

// Children that sleep until they are killed, each with its descriptors
// open; they die with the bench, however it ends.
class SleepingChildren {
 public:
  SleepingChildren(int count, int descriptors) {
    const pid_t parent = ::getpid();
    for (int i = 0; i < count; ++i) {
      pid_t pid = ::fork();
      if (pid < 0) {
        std::perror("holders-bench: fork");
        break;
      }
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        for (int d = 0; d < descriptors; ++d) ::open("/dev/null", O_RDONLY);
        for (;;) ::pause();
      }
      pids_.push_back(pid);
    }
  }
  ~SleepingChildren() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  int Count() const { return static_cast<int>(pids_.size()); }

 private:
  std::vector<pid_t> pids_;
};

struct Terminal {
  int master = -1;
  std::string path;
};

Terminal MakeTerminal() {
  Terminal t;
  t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0) return t;
  if (const char* name = ::ptsname(t.master)) t.path = name;
  return t;
}

int OpenDescriptorsInSystem() {
  int count = 0;
  std::FILE* file = std::fopen("/proc/sys/fs/file-nr", "r");
  if (file) {
    if (std::fscanf(file, "%d", &count) != 1) count = 0;
    std::fclose(file);
  }
  return count;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int processes = Option(argc, argv, "--processes", 2000);
  const int descriptors = Option(argc, argv, "--descriptors", 20);
  const int portCount = Option(argc, argv, "--ports", 4);
  const int repeat = Option(argc, argv, "--repeat", 3);

  SleepingChildren children(processes, descriptors);
  // Made after the children, so that no child holds them.
  std::vector<Terminal> terminals;
  std::map<std::string, std::string> paths;
  std::vector<std::string> names;
  std::vector<dev_t> devices;
  for (int i = 0; i < portCount; ++i) {
    Terminal t = MakeTerminal();
    struct stat status {};
    if (t.path.empty() || ::stat(t.path.c_str(), &status) != 0) {
      std::fprintf(stderr, "holders-bench: no pseudo-terminal\n");
      return 1;
    }
    terminals.push_back(t);
    names.push_back("COM" + std::to_string(33 + i));
    paths[names.back()] = t.path;
    devices.push_back(status.st_rdev);
  }
  // The search's candidates: the remembered name and COM255 down to COM1.
  std::vector<std::string> candidates{""};
  for (int n = 255; n > 0; --n) candidates.push_back("COM" + std::to_string(n));

  int inProc = 0;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) inProc += entry->d_name[0] >= '0' && entry->d_name[0] <= '9';
    ::closedir(proc);
  }
  std::printf(
      "%d sleeping children with %d descriptors each; %d processes, %d descriptors open in the system; "
      "%d ports\n",
      children.Count(), descriptors, inProc, OpenDescriptorsInSystem(), portCount);

  std::vector<double> onePort, allPorts, oneLook, longestGap;
  int turns = 0;
  for (int run = 0; run < repeat; ++run) {
    auto started = Clock::now();
    for (dev_t device : devices) {
      auto portStarted = Clock::now();
      if (os::OpenedByAnotherProcess(device, "/proc"))
        std::fprintf(stderr, "holders-bench: a port is held\n");
      onePort.push_back(Milliseconds(Clock::now() - portStarted));
    }
    allPorts.push_back(Milliseconds(Clock::now() - started));

    auto ports = os::MakeTermiosSerialPorts([&](const std::string& name) {
      auto it = paths.find(name);
      return it == paths.end() ? std::string() : it->second;
    });
    std::vector<Clock::time_point> times;
    started = Clock::now();
    times.push_back(started);
    ports->BeginSearch(candidates, [&] { times.push_back(Clock::now()); });
    auto ended = Clock::now();
    times.push_back(ended);
    ports->EndSearch();
    oneLook.push_back(Milliseconds(ended - started));
    double gap = 0;
    for (std::size_t i = 1; i < times.size(); ++i) gap = std::max(gap, Milliseconds(times[i] - times[i - 1]));
    longestGap.push_back(gap);
    turns = static_cast<int>(times.size()) - 2;
  }
  std::printf("one port at a time (before): %.1f ms a port, %.1f ms for the %d ports (median of %d)\n",
              Median(onePort), Median(allPorts), portCount, repeat);
  std::printf(
      "one look for the whole search: %.1f ms, %d turns for the window system, "
      "longest time without one %.1f ms (median of %d)\n",
      Median(oneLook), turns, Median(longestGap), repeat);
  for (const Terminal& t : terminals) ::close(t.master);
  return 0;
}
