#include "os/linux/port_claims.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "os/file.h"
#include "os/posix/owned_descriptor.h"

namespace os {

namespace {

OwnedDescriptor OpenFd(const std::string& path, int flags, mode_t mode = 0) {
  return OwnedDescriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The PID a lock file names, as the UUCP convention writes it (ASCII, with
// blanks before it) or as QLockFile does (the PID on the first line).
// Nothing when the file is gone; 0 when it names no PID we can read.
std::optional<pid_t> LockHolder(const std::string& path) {
  OwnedDescriptor fd = OpenFd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd.IsValid()) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;  // no lock, or no folder
    return 0;
  }
  char text[32] = {};
  ssize_t n = ::read(fd.Get(), text, sizeof text - 1);
  if (n <= 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(text, &end, 10);
  bool ended = end != text && (*end == '\0' || *end == '\n');
  return ended && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Written beside the lock and linked into place, so that another program
// never reads a half-written lock and two takers cannot both succeed.
std::string WriteLockCandidate(const std::string& lockFolder) {
  std::string path = lockFolder + "/LTMP." + std::to_string(::getpid());
  ::unlink(path.c_str());  // our own leftover of an earlier attempt
  OwnedDescriptor fd = OpenFd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (!fd.IsValid()) return "";
  char text[16];
  int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  bool written = ::write(fd.Get(), text, length) == length && ::fchmod(fd.Get(), 0644) == 0;
  if (written) return path;
  ::unlink(path.c_str());
  return "";
}

bool AllDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

bool HasDeviceOpen(const std::string& fdFolder, dev_t device) {
  UniqueDir dir(::opendir(fdFolder.c_str()));
  if (!dir) return false;  // gone, or not ours to look at
  while (dirent* entry = ::readdir(dir.get())) {
    struct stat target {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &target, 0) != 0) continue;
    if (S_ISCHR(target.st_mode) && target.st_rdev == device) return true;
  }
  return false;
}

}  // namespace

std::string UucpLockFileName(const std::string& devicePath) {
  std::string path = RealPath(devicePath);
  static const std::string kDevFolder = "/dev/";
  if (path.compare(0, kDevFolder.size(), kDevFolder) == 0) {
    path.erase(0, kDevFolder.size());
  } else {
    path.erase(0, path.rfind('/') + 1);
  }
  for (char& c : path) {
    if (c == '/') c = '_';
  }
  return "LCK.." + path;
}

UucpLock::~UucpLock() { Release(); }

UucpLock::UucpLock(UucpLock&& other) noexcept
    : path_(std::exchange(other.path_, "")), fileSystem_(other.fileSystem_), inode_(other.inode_) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, "");
    fileSystem_ = other.fileSystem_;
    inode_ = other.inode_;
  }
  return *this;
}

void UucpLock::Release() {
  if (path_.empty()) return;
  struct stat now {};
  bool ours = ::lstat(path_.c_str(), &now) == 0 && now.st_dev == fileSystem_ && now.st_ino == inode_ &&
              LockHolder(path_) == ::getpid();
  if (ours) ::unlink(path_.c_str());
  path_.clear();
}

bool UucpLock::Take(const std::string& lockFolder, const std::string& devicePath) {
  Release();
  const std::string lock = lockFolder + "/" + UucpLockFileName(devicePath);
  // A second round only when another taker came between our look and our link.
  for (int round = 0; round < 2; ++round) {
    if (std::optional<pid_t> holder = LockHolder(lock)) {
      // Our own PID too: another set of ports in this process holds it.
      if (*holder == 0 || ProcessRuns(*holder)) return false;
      // Stale: its process is gone. One we cannot remove is left alone.
      if (::unlink(lock.c_str()) != 0 && errno != ENOENT) return true;
    }
    std::string candidate = WriteLockCandidate(lockFolder);
    if (candidate.empty()) return true;  // no lock folder we may write
    struct stat written {};
    int linked = ::lstat(candidate.c_str(), &written) == 0 ? ::link(candidate.c_str(), lock.c_str()) : -1;
    int linkError = errno;
    ::unlink(candidate.c_str());
    if (linked == 0) {
      path_ = lock;
      fileSystem_ = written.st_dev;
      inode_ = written.st_ino;
      return true;
    }
    if (linkError != EEXIST) return true;  // a folder without links: go on unlocked
  }
  return false;
}

bool OpenedByAnotherProcess(dev_t device, const std::string& procRoot) {
  UniqueDir proc(::opendir(procRoot.c_str()));
  if (!proc) return false;
  const std::string self = std::to_string(::getpid());
  while (dirent* entry = ::readdir(proc.get())) {
    // "self" and "thread-self" are this process too.
    if (!AllDigits(entry->d_name) || entry->d_name == self) continue;
    if (HasDeviceOpen(procRoot + "/" + entry->d_name + "/fd", device)) return true;
  }
  return false;
}

}  // namespace os
