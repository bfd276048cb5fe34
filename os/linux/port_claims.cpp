#include "os/linux/port_claims.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/file.h"
#include "os/posix/owned_descriptor.h"

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

OwnedDescriptor OpenFd(const std::string& path, int flags, mode_t mode = 0) {
  return OwnedDescriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

bool WantOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// The PID a lock file names, as the UUCP convention writes it (ASCII, with
// blanks before it) or as QLockFile does (the PID on the first line).
// Nothing when the file is gone; 0 when it names no PID we can read, and
// then `error` says whether it could not be read for want of resources.
std::optional<pid_t> LockHolder(const std::string& path, int* error = nullptr) {
  OwnedDescriptor fd = OpenFd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  int failure = fd.IsValid() ? 0 : errno;
  if (failure == ENOENT || failure == ENOTDIR) return std::nullopt;  // no lock, or no folder
  char text[32] = {};
  ssize_t n = failure ? -1 : ::read(fd.Get(), text, sizeof text - 1);
  if (n < 0 && !failure) failure = errno;
  if (error) *error = WantOfResources(failure) ? failure : 0;
  if (n <= 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(text, &end, 10);
  bool ended = end != text && (*end == '\0' || *end == '\n');
  return ended && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The lock's text: our PID, 10 characters right-aligned, and a newline.
std::string LockText() {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  return std::string(text, static_cast<std::size_t>(length));
}

bool WriteLockText(int fd) {
  const std::string text = LockText();
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
         ::fchmod(fd, 0644) == 0;
}

// Written beside the lock and linked into place, so that another program
// never reads a half-written lock and two takers cannot both succeed. Its
// name is unpredictable (as mkstemp makes one), so that no one can plant a
// file under it beforehand and keep the lock from being made. "" with
// errno set when it cannot be made.
std::string WriteLockCandidate(const std::string& lockFolder) {
  std::string path = lockFolder + "/LTMP.XXXXXX";
  OwnedDescriptor fd(::mkostemp(path.data(), O_CLOEXEC));
  if (!fd.IsValid()) return "";
  if (WriteLockText(fd.Get())) return path;
  const int error = errno;
  ::unlink(path.c_str());
  errno = error;
  return "";
}

// Where the lock cannot go at all: no folder, or one we may not write (a
// read-only system, a folder of another group). Others who look for locks
// there find none of ours, and the port goes on without one.
bool NoLockFolder(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS;
}

// A folder that takes files but no hard links (some FUSE and FAT file
// systems): the lock is made under its own name at once instead.
bool TakesNoLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV;
}

bool AllDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// What a failed look at a process's descriptors means: a process gone
// meanwhile (or a test's tree without a folder there) and one not ours to
// look at are passed over; anything else (no descriptor or memory left)
// leaves the answer unknown.
bool PassedOver(int error) {
  return error == ENOENT || error == ESRCH || error == ENOTDIR || error == EACCES || error == EPERM;
}

using Users = std::map<dev_t, DeviceUser>;
// For each device whose open files must be on one file system: that one.
using FileSystems = std::map<dev_t, dev_t>;

// Marks every device not yet found as unknown, for the error.
void Unknown(Users* users, int error) {
  for (auto& [device, user] : *users) {
    if (user.kind == DeviceUser::Kind::NoOne) user = DeviceUser{DeviceUser::Kind::Unknown, 0, "", error};
  }
}

// Runs the service once its time has come.
class Pacer {
 public:
  explicit Pacer(const ScanService& service) : service_(service), last_(Clock::now()) {}
  void Tick() {
    if (!service_.call) return;
    auto now = Clock::now();
    if (now - last_ < service_.every) return;
    service_.call();
    last_ = Clock::now();
  }

 private:
  const ScanService& service_;
  Clock::time_point last_;
};

constexpr int kEntriesBetweenPaces = 256;

// Whether a descriptor's link in <procRoot>/PID/fd names a file in a /dev
// folder, the only place a serial port can be (ours, or a chroot's or a
// container's seen from here): the link's text is read without asking the
// file's own file system, which a stat would do, and a stalled network
// mount or a FUSE server that does not answer would then hold the scan
// without end. Sockets, pipes and the like ("socket:[...]") are passed over.
bool NamesADevice(int fdFolder, const char* name, int* error = nullptr) {
  char target[PATH_MAX];
  const ssize_t got = ::readlinkat(fdFolder, name, target, sizeof target);
  if (error) *error = got < 0 ? errno : 0;
  if (got <= 0 || target[0] != '/') return false;
  const std::string_view text(target, static_cast<std::size_t>(got));
  return text.starts_with("/dev/") || text.find("/dev/") != std::string_view::npos;
}

// The device a descriptor's file is, from what the kernel already knows of
// it: not asking its file system again (AT_STATX_DONT_SYNC), in case a
// device node sits on a network mount. False when it is no character device.
bool DeviceOf(int fdFolder, const char* name, dev_t* device, dev_t* fileSystem, int* error) {
  struct statx target {};
  if (::statx(fdFolder, name, AT_STATX_DONT_SYNC, STATX_TYPE, &target) != 0) {
    *error = errno;
    return false;
  }
  *error = 0;
  if (!S_ISCHR(target.stx_mode)) return false;
  *device = makedev(target.stx_rdev_major, target.stx_rdev_minor);
  *fileSystem = makedev(target.stx_dev_major, target.stx_dev_minor);
  return true;
}

// A number the system gives in a file of <procRoot> (one line of digits).
std::optional<unsigned long> NumberIn(const std::string& path) {
  OwnedDescriptor fd = OpenFd(path, O_RDONLY | O_NONBLOCK);
  char text[32] = {};
  if (!fd.IsValid() || ::read(fd.Get(), text, sizeof text - 1) <= 0) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long number = std::strtoul(text, &end, 10);
  if (end == text || errno != 0 || (*end != '\n' && *end != '\0')) return std::nullopt;
  return number;
}

// The users of this process's user namespace, as <procRoot>/self/uid_map
// lists them: "inside outside count" a line.
struct UidRange {
  unsigned long inside, outside, count;
};
std::vector<UidRange> UidMap(const std::string& procRoot) {
  std::vector<UidRange> map;
  OwnedDescriptor fd = OpenFd(procRoot + "/self/uid_map", O_RDONLY | O_NONBLOCK);
  if (!fd.IsValid()) return map;
  std::string text;
  char chunk[512];
  for (ssize_t got; (got = ::read(fd.Get(), chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    UidRange range{};
    if (std::sscanf(text.substr(at, end - at).c_str(), "%lu %lu %lu", &range.inside, &range.outside,
                    &range.count) == 3)
      map.push_back(range);
    at = end + 1;
  }
  return map;
}

// How a process outside this process's user namespace shows, whose
// descriptors are therefore not ours to read even where its user is: owned
// by this very user (who may read every process of its own that lives in
// its namespace), or by the overflow uid that stands for a user the
// namespace has no name for. A process of another user of our namespace,
// or one whose owner the kernel shows as root for its secrets
// (non-dumpable), is simply not ours to read, as outside any namespace.
class NamespaceBorder {
 public:
  explicit NamespaceBorder(const std::string& procRoot) : self_(::geteuid()) {
    const std::vector<UidRange> map = UidMap(procRoot);
    // The machine's own user namespace maps every uid to itself, and has no
    // outside: a process even root may not read there is kept from it for
    // reasons of its own.
    constexpr unsigned long kEveryUid = 4294967295UL;
    outside_ = !map.empty() &&
               !(map.size() == 1 && map[0].inside == 0 && map[0].outside == 0 && map[0].count == kEveryUid);
    const std::optional<unsigned long> overflow = NumberIn(procRoot + "/sys/kernel/overflowuid");
    const bool named = overflow && std::any_of(map.begin(), map.end(), [&](const UidRange& range) {
                         return *overflow >= range.inside && *overflow - range.inside < range.count;
                       });
    if (overflow && !named) unnamed_ = static_cast<uid_t>(*overflow);
  }
  bool Beyond(const std::string& processFolder) const {
    if (!outside_) return false;
    struct stat owner {};
    if (::stat(processFolder.c_str(), &owner) != 0) return false;
    return owner.st_uid == self_ || (unnamed_ && owner.st_uid == *unnamed_);
  }

 private:
  uid_t self_;
  bool outside_ = false;  // this process lives in a user namespace below the machine's
  std::optional<uid_t> unnamed_;
};

// What a look through <procRoot> could not see into.
struct Unread {
  int* processes;        // whose descriptors were not ours to read
  int* beyondNamespace;  // of those, the ones outside our user namespace
  const NamespaceBorder* border;
};

// Looks through one process's descriptors for the devices not yet found.
// Gives 0, or the error that makes the answer unknown.
int LookThrough(const std::string& processFolder, pid_t pid, const FileSystems& fileSystems, Users* users,
                int* left, Pacer* pacer, const Unread& unread) {
  auto notOurs = [&] {
    ++*unread.processes;
    if (unread.border->Beyond(processFolder)) ++*unread.beyondNamespace;
  };
  UniqueDir dir(::opendir((processFolder + "/fd").c_str()));
  if (!dir) {
    const int error = errno;
    if (error == EACCES || error == EPERM) notOurs();
    return PassedOver(error) ? 0 : error;
  }
  for (int entries = 1;; ++entries) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) return errno == 0 || PassedOver(errno) ? 0 : errno;
    if (entries % kEntriesBetweenPaces == 0) pacer->Tick();
    // A folder we may list whose links we may not read: a process of our
    // user that lives outside our user namespace.
    int error = 0;
    if (!NamesADevice(::dirfd(dir.get()), entry->d_name, &error)) {
      if (error != EACCES && error != EPERM) continue;
      notOurs();
      return 0;
    }
    dev_t device = 0;
    dev_t fileSystem = 0;
    if (!DeviceOf(::dirfd(dir.get()), entry->d_name, &device, &fileSystem, &error)) {
      if (error == ENOMEM) return error;
      continue;  // closed meanwhile, or a file that is no device of ours
    }
    auto found = users->find(device);
    if (found == users->end() || found->second.kind != DeviceUser::Kind::NoOne) continue;
    auto only = fileSystems.find(device);
    if (only != fileSystems.end() && only->second != fileSystem) continue;  // the same number elsewhere
    found->second.kind = DeviceUser::Kind::OtherProcess;
    found->second.pid = pid;
    if (--*left == 0) return 0;
  }
}

std::optional<dev_t> TerminalOf(int fd) {
  unsigned int encoded = 0;
  if (::ioctl(fd, TIOCGDEV, &encoded) != 0) return std::nullopt;
  // The kernel's encoding: 12 bits of major, 20 of minor, the minor's low
  // byte lowest.
  return makedev((encoded >> 8) & 0xfff, (encoded & 0xff) | ((encoded >> 12) & 0xfff00));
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
  int unread = 0;
  // The file we linked, unless it cannot be read now for want of resources:
  // a lock of ours left behind would shut out our own next open.
  bool ours = ::lstat(path_.c_str(), &now) == 0 && now.st_dev == fileSystem_ && now.st_ino == inode_ &&
              (LockHolder(path_, &unread) == ::getpid() || unread != 0);
  if (ours) ::unlink(path_.c_str());
  path_.clear();
}

bool UucpLock::Take(const std::string& lockFolder, const std::string& devicePath, LockRefusal* refusal) {
  Release();
  const std::string lock = lockFolder + "/" + UucpLockFileName(devicePath);
  LockRefusal ignored;
  if (!refusal) refusal = &ignored;
  // A second round only when another taker came between our look and our link.
  for (int round = 0; round < 2; ++round) {
    if (std::optional<pid_t> named = LockHolder(lock, &refusal->error)) {
      // Our own PID too: another set of ports in this process holds it.
      if (*named == 0 || ProcessRuns(*named)) {
        refusal->holder = *named;
        return false;
      }
      // Stale: its process is gone. One we cannot remove is left alone.
      if (::unlink(lock.c_str()) != 0 && errno != ENOENT) return true;
    }
    std::string candidate = WriteLockCandidate(lockFolder);
    if (candidate.empty()) {
      // No lock folder we may write: go on unlocked. A folder we may write
      // that still takes no lock (a full disk) passes the port over: a
      // program that looked for our lock would find none.
      if (NoLockFolder(errno)) return true;
      refusal->error = errno;
      return false;
    }
    struct stat written {};
    int linked = ::lstat(candidate.c_str(), &written) == 0 ? ::link(candidate.c_str(), lock.c_str()) : -1;
    int linkError = linked == 0 ? 0 : errno;
    ::unlink(candidate.c_str());
    if (linked != 0 && TakesNoLinks(linkError)) {
      OwnedDescriptor fd = OpenFd(lock, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
      linkError = fd.IsValid() ? 0 : errno;
      if (fd.IsValid() && (!WriteLockText(fd.Get()) || ::fstat(fd.Get(), &written) != 0)) {
        linkError = errno;
        ::unlink(lock.c_str());
      }
      linked = linkError == 0 ? 0 : -1;
    }
    if (linked == 0) {
      path_ = lock;
      fileSystem_ = written.st_dev;
      inode_ = written.st_ino;
      return true;
    }
    if (linkError != EEXIST) {
      refusal->error = linkError;
      return false;
    }
  }
  refusal->holder = LockHolder(lock, &refusal->error).value_or(0);
  return false;
}

DeviceUser UsedByThisProcess(dev_t device) {
  // The device number of /dev/tty, the same on every Linux system.
  if (device == ::makedev(5, 0)) return {DeviceUser::Kind::ThisProcess, ::getpid(), "", 0};
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat status {};
    if (::fstat(stream, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == device &&
        ::isatty(stream)) {
      return {DeviceUser::Kind::ThisProcess, ::getpid(), "", 0};
    }
  }
  OwnedDescriptor terminal = OpenFd("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (!terminal.IsValid()) {
    // No controlling terminal (ENXIO), or no /dev/tty to ask.
    if (errno == ENXIO || errno == ENOENT || errno == ENODEV || errno == EACCES || errno == EPERM) return {};
    return {DeviceUser::Kind::Unknown, 0, "", errno};
  }
  if (TerminalOf(terminal.Get()) == device) return {DeviceUser::Kind::ThisProcess, ::getpid(), "", 0};
  return {};
}

DeviceToFind DeviceToFindAt(const struct stat& node, const std::string& path) {
  struct statfs on {};
  const bool devpts = ::statfs(path.c_str(), &on) == 0 && on.f_type == DEVPTS_SUPER_MAGIC;
  return {node.st_rdev, devpts ? node.st_dev : 0};
}

std::map<dev_t, DeviceUser> OtherProcessesUsing(const std::vector<dev_t>& devices,
                                                const std::string& procRoot, const ScanService& service) {
  std::vector<DeviceToFind> any;
  for (dev_t device : devices) any.push_back({device, 0});
  return OtherProcessesHolding(any, procRoot, service);
}

std::map<dev_t, DeviceUser> OtherProcessesHolding(const std::vector<DeviceToFind>& devices,
                                                  const std::string& procRoot, const ScanService& service,
                                                  int* unreadable, int* beyondNamespace) {
  int notOurs = 0, beyond = 0;
  if (!unreadable) unreadable = &notOurs;
  if (!beyondNamespace) beyondNamespace = &beyond;
  *unreadable = 0;
  *beyondNamespace = 0;
  Users users;
  FileSystems fileSystems;
  for (const DeviceToFind& device : devices) {
    users.emplace(device.device, DeviceUser{});
    if (device.fileSystem != 0) fileSystems[device.device] = device.fileSystem;
  }
  int left = static_cast<int>(users.size());
  if (left == 0) return users;
  Pacer pacer(service);
  UniqueDir proc(::opendir(procRoot.c_str()));
  if (!proc) {
    if (errno != ENOENT) {
      Unknown(&users, errno);
    } else {
      for (auto& [device, user] : users) user = DeviceUser{DeviceUser::Kind::Unseen, 0, "", 0};
    }
    return users;
  }
  const std::string self = std::to_string(::getpid());
  const NamespaceBorder border(procRoot);
  const Unread unread{unreadable, beyondNamespace, &border};
  while (left > 0) {
    errno = 0;
    dirent* entry = ::readdir(proc.get());
    if (!entry) {
      if (errno != 0) Unknown(&users, errno);
      break;
    }
    // "self" and "thread-self" are this process too.
    if (!AllDigits(entry->d_name) || entry->d_name == self) continue;
    pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    if (int error =
            LookThrough(procRoot + "/" + entry->d_name, pid, fileSystems, &users, &left, &pacer, unread)) {
      Unknown(&users, error);
      break;
    }
    pacer.Tick();
  }
  for (auto& [device, user] : users) {
    if (user.kind == DeviceUser::Kind::OtherProcess) user.processName = ProcessName(user.pid, procRoot);
  }
  return users;
}

bool OpenHereElsewhere(dev_t device, int except, const std::string& procRoot) {
  UniqueDir dir(::opendir((procRoot + "/self/fd").c_str()));
  if (!dir) return true;
  const int own = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) return errno != 0;
    if (!AllDigits(entry->d_name)) continue;
    const int number = std::atoi(entry->d_name);
    if (number == except || number == own || !NamesADevice(own, entry->d_name)) continue;
    dev_t found = 0;
    dev_t fileSystem = 0;
    int error = 0;
    if (DeviceOf(own, entry->d_name, &found, &fileSystem, &error) && found == device) return true;
  }
}

bool OpenedByAnotherProcess(dev_t device, const std::string& procRoot) {
  return OtherProcessesUsing({device}, procRoot).at(device).kind != DeviceUser::Kind::NoOne;
}

std::string ProcessName(pid_t pid, const std::string& procRoot) {
  OwnedDescriptor fd = OpenFd(procRoot + "/" + std::to_string(pid) + "/comm", O_RDONLY | O_NONBLOCK);
  if (!fd.IsValid()) return "";
  char text[64] = {};
  ssize_t n = ::read(fd.Get(), text, sizeof text - 1);
  if (n <= 0) return "";
  std::string name(text, static_cast<std::size_t>(n));
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace os
