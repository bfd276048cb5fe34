// The holder scan beside a file system that never answers: another process
// holds a file open on a FUSE mount whose server answers nothing after its
// start, and the scan must finish without asking that file system a thing
// (a stat there would wait as long as the server keeps silent). The server
// is this test: any request it sees once the scan has begun is the fault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/linux/port_claims.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"

namespace {

// The child's exit codes.
constexpr int kScanFinished = 0;
constexpr int kScanAskedTheMount = 1;
constexpr int kBroken = 2;
constexpr int kNotTried = 77;

// Reads one request; false when there is none to read.
bool ReadRequest(int fuse, fuse_in_header* header, std::vector<char>* body) {
  std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 65536);
  const ssize_t got = ::read(fuse, buffer.data(), buffer.size());
  if (got < static_cast<ssize_t>(sizeof *header)) return false;
  std::memcpy(header, buffer.data(), sizeof *header);
  body->assign(buffer.begin() + sizeof *header, buffer.begin() + got);
  return true;
}

void Reply(int fuse, std::uint64_t unique, int error, const void* body, std::size_t size) {
  fuse_out_header header{};
  header.len = static_cast<std::uint32_t>(sizeof header + size);
  header.error = -error;
  header.unique = unique;
  std::vector<char> out(sizeof header + size);
  std::memcpy(out.data(), &header, sizeof header);
  if (size > 0) std::memcpy(out.data() + sizeof header, body, size);
  [[maybe_unused]] ssize_t put = ::write(fuse, out.data(), out.size());
}

// Answers one request as a server of an empty root folder whose attributes
// are never kept (each stat asks again).
void Answer(int fuse, const fuse_in_header& header, const std::vector<char>& body) {
  if (header.opcode == FUSE_INIT) {
    fuse_init_in in{};
    std::memcpy(&in, body.data(), std::min(body.size(), sizeof in));
    fuse_init_out out{};
    out.major = FUSE_KERNEL_VERSION;
    out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
    out.max_write = 4096;
    Reply(fuse, header.unique, 0, &out, sizeof out);
  } else if (header.opcode == FUSE_GETATTR) {
    fuse_attr_out out{};
    out.attr.ino = FUSE_ROOT_ID;
    out.attr.mode = S_IFDIR | 0755;
    out.attr.nlink = 2;
    out.attr.uid = ::geteuid();
    out.attr.gid = ::getegid();
    Reply(fuse, header.unique, 0, &out, sizeof out);
  } else if (header.opcode != FUSE_FORGET && header.opcode != FUSE_BATCH_FORGET) {
    Reply(fuse, header.unique, ENOSYS, nullptr, 0);
  }
}

// The child: its own mount namespace, the mount, the holder, the scan.
int StalledMountScene(const std::string& mountPoint, int reasons) {
  auto notTried = [reasons](const std::string& why) {
    [[maybe_unused]] ssize_t put = ::write(reasons, why.data(), why.size());
    return kNotTried;
  };
  std::string why;
  if (!testsupport::LeaveForPrivateMounts(&why)) return notTried(why);
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) return notTried(std::string("no /dev/fuse to open: ") + std::strerror(errno));
  const std::string options = "fd=" + std::to_string(fuse) +
                              ",rootmode=40000,user_id=" + std::to_string(::geteuid()) +
                              ",group_id=" + std::to_string(::getegid());
  if (::mount("zarmek-stalled", mountPoint.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return notTried(std::string("no FUSE mount here: ") + std::strerror(errno));

  int ready[2];
  if (::pipe(ready) != 0) return kBroken;
  const pid_t holder = ::fork();
  if (holder < 0) return kBroken;
  if (holder == 0) {
    // Holds the mount's root open, as a shell whose folder it is would; the
    // server's end stays with the server alone, so that closing it ends
    // the connection.
    ::close(fuse);
    const int held = ::open(mountPoint.c_str(), O_PATH | O_CLOEXEC);
    [[maybe_unused]] ssize_t put = ::write(ready[1], held >= 0 ? "y" : "n", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // Served until the holder has its descriptor.
  char answer = 0;
  for (;;) {
    pollfd waits[2] = {{fuse, POLLIN, 0}, {ready[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0 && errno != EINTR) return kBroken;
    if (waits[1].revents & (POLLIN | POLLHUP)) {
      if (::read(ready[0], &answer, 1) != 1) answer = 'n';
      break;
    }
    fuse_in_header header{};
    std::vector<char> body;
    if ((waits[0].revents & POLLIN) && ReadRequest(fuse, &header, &body)) Answer(fuse, header, body);
  }
  if (answer != 'y') {
    ::kill(holder, SIGKILL);
    return kBroken;
  }

  // From here on the server keeps silent.
  int done[2];
  if (::pipe(done) != 0) return kBroken;
  std::thread scan([&done] {
    // A device no process has open: the scan goes through every process.
    os::OtherProcessesUsing({makedev(4095, 1048575)}, "/proc");
    [[maybe_unused]] ssize_t put = ::write(done[1], "x", 1);
  });
  // What the kernel sends by itself (its greeting, the inodes it forgets
  // when memory runs short, a request it gave up) is no question of the
  // scan's.
  std::uint32_t asked = 0;
  for (;;) {
    pollfd waits[2] = {{fuse, POLLIN, 0}, {done[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return kBroken;
    }
    if (waits[1].revents & POLLIN) break;
    fuse_in_header header{};
    std::vector<char> body;
    if (!(waits[0].revents & POLLIN) || !ReadRequest(fuse, &header, &body)) continue;
    if (header.opcode == FUSE_FORGET || header.opcode == FUSE_BATCH_FORGET || header.opcode == FUSE_INTERRUPT)
      continue;
    // The kernel may send its greeting only now (a holder of the root alone
    // needs no answer first): answered, it asks nothing of the file.
    if (header.opcode == FUSE_INIT) {
      Answer(fuse, header, body);
      continue;
    }
    asked = header.opcode;
    break;
  }
  if (asked != 0) {
    const std::string what = "the FUSE request with opcode " + std::to_string(asked);
    [[maybe_unused]] ssize_t put = ::write(reasons, what.data(), what.size());
  }
  // Closing the server's end ends the connection: a stat that waits on it
  // returns, and the scan with it.
  ::close(fuse);
  scan.join();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  return asked != 0 ? kScanAskedTheMount : kScanFinished;
}

TEST(HolderScan, NeverAsksAFileSystemThatDoesNotAnswer) {
  testsupport::TempWorkingDir folder;
  const std::string mountPoint = folder.File("stalled");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  if (mountPoint.find("/dev/") != std::string::npos)
    GTEST_SKIP() << "the test folder " << mountPoint << " is itself in a /dev folder";
  int reasons[2];
  ASSERT_EQ(::pipe(reasons), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(reasons[0]);
    ::_exit(StalledMountScene(mountPoint, reasons[1]));
  }
  ::close(reasons[1]);
  std::string why;
  char text[256];
  for (ssize_t got; (got = ::read(reasons[0], text, sizeof text)) > 0;)
    why.append(text, static_cast<std::size_t>(got));
  ::close(reasons[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the scene ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNotTried) GTEST_SKIP() << why;
  ASSERT_NE(WEXITSTATUS(status), kBroken) << "the scene could not be set up";
  EXPECT_EQ(WEXITSTATUS(status), kScanFinished)
      << "the holder scan asked the FUSE server about the file another process holds: " << why;
}

}  // namespace
