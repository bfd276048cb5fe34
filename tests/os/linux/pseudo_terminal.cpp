/*
 * Builds the surroundings serial port tests need on Linux: a pseudo terminal whose slave path
 * plays the port, a port list that maps names to such paths, and ways to make opening a port hard.
 * A test takes the path, gives it to PortsNamed, and then plays the device through the master side
 * with Send, Written and HangUp. The classes that change process-wide state, the descriptor limit
 * and standard input, put it back in their destructors. Most setup failures throw nothing: a
 * constructor returns early and leaves its members showing how far it came.
 */
#include "tests/os/linux/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace porttest {

namespace {
struct OwnLockFolder {
  OwnLockFolder() {
    // mkdtemp replaces the six X's in place, so afterwards pattern holds the real folder name. On
    // failure path stays empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarmek-locks-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~OwnLockFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};
}  // namespace

// The folder is made at the first call, shared by later callers, and removed when the static is
// destroyed at normal program exit.
const std::string& TestLockFolder() {
  static OwnLockFolder folder;
  return folder.path;
}

std::unique_ptr<os::SerialPorts> PortsNamed(std::map<std::string, std::string> paths) {
  return PortsNamed(std::move(paths), {TestLockFolder(), "/proc"});
}

std::unique_ptr<os::SerialPorts> PortsNamed(std::map<std::string, std::string> paths,
                                            os::PortClaimPlaces places) {
  return os::MakeTermiosSerialPorts(
      [paths = std::move(paths)](const std::string& name) {
        auto it = paths.find(name);
        // A name outside the map gives an empty path.
        return it == paths.end() ? std::string() : it->second;
      },
      std::move(places));
}

void Cook(const std::string& path) {
  // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the terminal from
  // becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  t.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  // The size bits are a field, not flags, so they are cleared first: CS7 ORed onto CS8 would still
  // read as CS8.
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
  ::cfsetspeed(&t, B38400);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
  ::close(fd);
}

LineSnapshot LineOf(int fd) {
  LineSnapshot line;
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    ADD_FAILURE() << "no line settings";
    return line;
  }
  return {t.c_iflag,         t.c_oflag,         t.c_cflag,    t.c_lflag,
          ::cfgetispeed(&t), ::cfgetospeed(&t), t.c_cc[VMIN], t.c_cc[VTIME]};
}

LineSnapshot LineOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  LineSnapshot line = LineOf(fd);
  ::close(fd);
  return line;
}

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave side can't be opened before grantpt and unlockpt have succeeded; on failure path_ is
  // left unset.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
  if (const char* name = ::ptsname(master_)) path_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) ::close(master_);
}

// The master doesn't block, so the inner loop drains what is there and stops. With atLeast 0 that
// is the whole answer; otherwise it polls for more, and may still return fewer bytes after a
// timeout or hang-up.
std::string PseudoTerminal::Written(std::size_t atLeast) {
  std::string bytes;
  char buffer[256];
  for (;;) {
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    if (bytes.size() >= atLeast) return bytes;
    pollfd more{master_, POLLIN, 0};
    // A guard only: the pieces follow each other at once. A terminal that
    // nobody holds open (hung up) sends nothing more.
    if (::poll(&more, 1, 10000) <= 0 || !(more.revents & POLLIN)) return bytes;
  }
}

void PseudoTerminal::Send(const std::string& bytes) {
  ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void PseudoTerminal::HangUp() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the same number again.
  master_ = -1;
}

// Two pipes keep parent and child in step: ready carries one byte saying whether the open
// succeeded, and release holds the child until the parent closes its end.
HolderProcess::HolderProcess(const std::string& path) {
  int ready[2], release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only calls that are safe in the child of a process with threads.
    ::close(ready[0]);
    ::close(release[1]);
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    char answer = fd >= 0 ? 1 : 0;
    (void)!::write(ready[1], &answer, 1);
    (void)!::read(release[0], &answer, 1);  // holds the terminal until the test lets go
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char answer = 0;
  // The read waits for the child's answer, so the open has been tried before the constructor
  // returns.
  holds_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 1;
  ::close(ready[0]);
}

HolderProcess::~HolderProcess() {
  // Closing comes before waiting: it ends the child's read, and without it waitpid would wait for
  // a child that never exits.
  if (release_ >= 0) ::close(release_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

// The child is reaped before its number is returned, so not even a zombie keeps it.
pid_t GonePid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

DescriptorsUsedUp::DescriptorsUsedUp(int left) {
  if (::getrlimit(RLIMIT_NOFILE, &limit_) != 0) return;
  // Room for a few more than are open now, so that filling it is quick.
  int highest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (highest < 0) return;
  ::close(highest);
  rlimit lowered = limit_;
  // open gives the lowest free number, so with highest 9 the limit becomes 73 and the loop can
  // take at most 9 to 72, 64 descriptors. A lower existing limit stays.
  lowered.rlim_cur = std::min<rlim_t>(limit_.rlim_cur, static_cast<rlim_t>(highest) + 64);
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
  for (;;) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    fillers_.push_back(fd);
  }
  // Only EMFILE means this process's own limit stopped the loop.
  if (errno != EMFILE || static_cast<int>(fillers_.size()) < left) return;
  for (int i = 0; i < left; ++i) {
    ::close(fillers_.back());
    fillers_.pop_back();
  }
  ready_ = true;
}

DescriptorsUsedUp::~DescriptorsUsedUp() {
  for (int fd : fillers_) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &limit_);
}

TerminalAsStandardInput::TerminalAsStandardInput(const std::string& path) {
  // The copy gets number 3 or higher, clear of the standard streams.
  saved_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // dup2 doesn't pass on O_CLOEXEC, so the new standard input stays open across exec.
  ready_ = ::dup2(fd, STDIN_FILENO) == STDIN_FILENO;
  ::close(fd);
}

TerminalAsStandardInput::~TerminalAsStandardInput() {
  if (saved_ >= 0) {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  } else {
    ::close(STDIN_FILENO);
  }
}

}  // namespace porttest
