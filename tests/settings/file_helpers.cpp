/*
 * Reads, writes and ages files for tests, and runs actions under a write lock or a memory
 * measurement. The immutable flag is held in the test process itself, while the read-only mount
 * and the measurement go through one fork-and-pipe helper. There a child prepares its
 * surroundings, runs the action and sends back text, and its exit status tells the parent whether
 * that text is a result or a reason for failure.
 */
#include "tests/settings/file_helpers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/title_caption.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/private_mount.h"

namespace settingstest {

namespace {

constexpr time_t kAgedTime = 1000000000;  // September 2001
constexpr int kCannotPrepare = 77;

std::optional<std::string> RunImmutable(const std::string& path, const std::function<std::string()>& action,
                                        std::string* why) {
  // Lives until the return value has been built, so the whole action runs while the flag is set.
  testsupport::ImmutableFlag immutable(path);
  if (!immutable.IsSet()) {
    *why = immutable.Why();
    return std::nullopt;
  }
  return action();
}

// Runs prepare and then report in a child process and hands back the text
// report gave, through a pipe. A prepare that fails ends the child with
// kCannotPrepare and its reason in the pipe: the result is nullopt with
// cannot and that reason.
std::optional<std::string> RunInChild(const std::function<bool(std::string*)>& prepare,
                                      const std::function<std::string()>& report, const char* cannot,
                                      std::string* why) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    *why = "no pipe";
    return std::nullopt;
  }
  // If fork fails, the parent still passes through the read loop: with its own write end closed it
  // meets end of file at once, and the check of child below reports the failure.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::string reason;
    const bool prepared = prepare(&reason);
    const std::string text = prepared ? report() : reason;
    // A short write turns into exit status 1, so the parent discards truncated text.
    bool sent = ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(!prepared ? kCannotPrepare : sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char chunk[256];
  // Drained before waitpid, because a child whose text exceeds the pipe's capacity blocks in write
  // until someone reads. End of file comes only once every write end is closed, the parent's own
  // included.
  for (ssize_t got; (got = ::read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    *why = "no child process";
    return std::nullopt;
  }
  // Tested before the general failure check, since this status is nonzero too but comes with a
  // reason in the pipe.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotPrepare) {
    *why = std::string(cannot) + ": " + text;
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "the child process failed";
    return std::nullopt;
  }
  return text;
}

// The child sees path through a read-only bind mount that no other process
// sees.
std::optional<std::string> RunUnderReadOnlyMount(const std::string& path,
                                                 const std::function<std::string()>& action,
                                                 std::string* why) {
  auto lock = [&](std::string* reason) {
    // The private namespace has to come first, or the bind mount would be made in the one the test
    // process uses.
    if (!testsupport::LeaveForPrivateMounts(reason) || !testsupport::BindReadOnly(path, reason)) return false;
    // The working folder is held below the new mount until entered again.
    std::string here = std::filesystem::current_path().string();
    return ::chdir(here.c_str()) == 0;
  };
  auto report = [&] { return action(); };
  return RunInChild(lock, report, "no private read-only mount", why);
}

// A high-water mark, in KiB on Linux: it does not fall when memory is freed.
long PeakMemoryKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) {
  // Selects the overload that reports errors here instead of throwing; an error then counts as not
  // existing.
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void AgeFile(const std::string& path) {
  struct timespec times[2] = {{kAgedTime, 0}, {kAgedTime, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool IsAged(const std::string& path) {
  struct stat status {};
  // The nanoseconds must match as well, and a file that cannot be examined counts as not aged.
  return ::stat(path.c_str(), &status) == 0 && status.st_mtim.tv_sec == kAgedTime &&
         status.st_mtim.tv_nsec == 0;
}

const char* LockName(Lock lock) { return lock == Lock::ImmutableFlag ? "immutable flag" : "read-only mount"; }

std::optional<std::string> RunLocked(Lock lock, const std::string& path,
                                     const std::function<std::string()>& action, std::string* why) {
  std::string absolute = std::filesystem::absolute(path).string();
  return lock == Lock::ImmutableFlag ? RunImmutable(absolute, action, why)
                                     : RunUnderReadOnlyMount(absolute, action, why);
}

std::optional<Measured> RunMeasured(const std::function<std::string()>& action, std::string* why) {
  auto report = [&] {
    const long before = PeakMemoryKiB();
    const std::string caption = action();
    // The caption is computed in its own statement first, so this second reading of the peak
    // includes the action's cost.
    return std::to_string(PeakMemoryKiB() - before) + " " + caption;
  };
  std::optional<std::string> text = RunInChild([](std::string*) { return true; }, report, "", why);
  if (!text) return std::nullopt;
  // Only the first blank separates, as the number holds none: "2048 My file" gives 2048 and "My
  // file", and an empty caption survives as well.
  const std::size_t blank = text->find(' ');
  return Measured{text->substr(blank + 1), std::stol(text->substr(0, blank))};
}

}  // namespace settingstest
