#include "os/native_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "os/posix/file_steps.h"
#include "os/posix/owned_descriptor.h"

namespace os {

namespace file_steps {

namespace {
std::atomic<Hook> hook{nullptr};
}  // namespace

void SetHook(Hook chosen) { hook.store(chosen); }

}  // namespace file_steps

namespace {

// Whether a step of a save may go on: false, with errno set, only where a
// test's hook has it fail.
bool Go(const char* step) {
  const file_steps::Hook hook = file_steps::hook.load();
  if (!hook) return true;
  const int error = hook(step);
  if (error == 0) return true;
  errno = error;
  return false;
}

// Every signal that can be held waits while a few calls that belong
// together run in this thread, so that a stop (the default end of SIGQUIT,
// SIGUSR1 and the like) comes before them or after, never between: a name
// half made, a file half cut. Only SIGKILL (and SIGSTOP) can still come in
// between.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

using Kind = FileFailure::Kind;

constexpr mode_t kAnyoneMayWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// The new contents of a file wait under such a name in its folder: short,
// so that it fits wherever the file's own name fits.
constexpr const char* kTemporaryPrefix = ".zarmek-";
constexpr int kTemporaryNameTries = 100;
// How often a save takes on the file that another save put under the name
// meanwhile before it gives up.
constexpr int kNameMovedTries = 8;
// A folder is held only to look names up in it and to make, rename and
// remove them; where the system has no such descriptors, a read-only one.
#ifdef O_PATH
constexpr int kFolderAccess = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderAccess = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool Writes(File::Mode mode) { return mode != File::Mode::Read; }

// A file that grants write to nobody is read-only to root too, as a
// read-only attribute binds administrators.
bool GrantsWrite(const struct stat& status) { return (status.st_mode & kAnyoneMayWrite) != 0; }

FileFailure FailureOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return {Kind::PermissionDenied, error};
    case ENOSPC:
    case EDQUOT: return {Kind::NoSpace, error};
    case EISDIR: return {Kind::NotRegularFile, error};
    default: return {Kind::SystemError, error};
  }
}

// The system's answer when a new file cannot be made in a folder that we
// may not change: then the bytes go in place.
bool RefusesNewNames(int error) { return error == EACCES || error == EPERM; }

// A link is followed only when the user running the application made it,
// or root did: one that another user planted in a folder we share could
// send our writes (root's above all) to a file of their choosing. This is
// the kernel's protected-links rule, but in every folder, not only in
// sticky world-writable ones. Reads obey it too: through a planted link
// root would load a file the planter chose and may not read (and could
// save it where they can), and one rule for every mode leaves no open for
// reading that a later write trusts.
bool TrustedLink(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// The names between the slashes, without "." parts; a path that ends in a
// slash, or names no part at all, ends in "." (a folder).
std::deque<std::string> PathParts(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  if (parts.empty() || path.back() == '/') parts.push_back(".");
  return parts;
}

bool ReadLink(int folder, const std::string& name, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t got = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      target->assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Where a path leads: the folder that holds its last part, open, and that
// part's name and state there. Every link on the way, the last part
// included, is followed by hand, so that its owner can be checked; the
// folders are opened one by one without following links, so none can be
// swapped for a link between the check and the use.
struct Location {
  OwnedDescriptor folder{-1};
  std::string name;
  bool exists = false;
  bool throughLink = false;  // the last part was a link
  struct stat status {};
};

FileFailure Locate(const std::string& path, Location* at) {
  if (path.empty()) return {Kind::SystemError, ENOENT};
  at->folder.Reset(::open(path.front() == '/' ? "/" : ".", kFolderAccess));
  if (!at->folder.IsValid()) return FailureOf(errno);
  std::deque<std::string> rest = PathParts(path);
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    struct stat status {};
    if (::fstatat(at->folder.Get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!last || errno != ENOENT) return FailureOf(errno);
      at->name = part;
      return {};
    }
    if (S_ISLNK(status.st_mode)) {
      if (!TrustedLink(status)) return {Kind::RefusedLink, 0};
      if (++links > kMaxLinks) return {Kind::SystemError, ELOOP};
      std::string target;
      if (!ReadLink(at->folder.Get(), part, &target)) return FailureOf(errno);
      if (target.empty()) return {Kind::SystemError, ENOENT};
      if (target.front() == '/') {
        at->folder.Reset(::open("/", kFolderAccess));
        if (!at->folder.IsValid()) return FailureOf(errno);
      }
      const std::deque<std::string> parts = PathParts(target);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (last) at->throughLink = true;
      continue;
    }
    if (last) {
      at->name = part;
      at->exists = true;
      at->status = status;
      return {};
    }
    if (!S_ISDIR(status.st_mode)) return {Kind::SystemError, ENOTDIR};
    // ".." of a folder reached without links is its parent by name as well.
    int next = ::openat(at->folder.Get(), part.c_str(), kFolderAccess | O_NOFOLLOW);
    if (next < 0) return errno == ELOOP ? FileFailure{Kind::RefusedLink, ELOOP} : FailureOf(errno);
    at->folder.Reset(next);
  }
  return {Kind::SystemError, ENOENT};
}

bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, data + done, count - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Whether the name in the folder still stands for the file `status` describes.
bool NameHolds(int folder, const std::string& name, const struct stat& status) {
  struct stat now {};
  return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == status.st_dev &&
         now.st_ino == status.st_ino;
}

std::string RandomSuffix() {
  std::uint64_t number = 0;
  if (::getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) {
    static std::uint64_t counter = 0;
    number = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(number));
  return text;
}

// A new empty file in the folder with the mode (less the umask). Where the
// system has them it is a file without a name, which a save cut short
// leaves nowhere; *name is then empty. -1 with errno set when the folder
// takes no new file.
int MakeTemporary(int folder, std::string* name, mode_t mode) {
  name->clear();
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) == 0) {
    int fd = Go(file_steps::kMakeUnnamed) ? ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode) : -1;
    // Older systems and some file systems have none.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
#endif
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    *name = kTemporaryPrefix + RandomSuffix();
    int fd = Go(file_steps::kMake)
                 ? ::openat(folder, name->c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode)
                 : -1;
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) name->clear();
      return fd;
    }
  }
  name->clear();
  return -1;
}

// Whether the file's first bytes are these.
bool BeginsWith(int fd, const std::uint8_t* data, std::size_t count) {
  std::vector<std::uint8_t> start(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, start.data() + done, count - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return std::equal(start.begin(), start.end(), data);
}

// Gives a file without a name a free temporary name in the folder, which
// it keeps only for the moment until the rename.
bool NameTemporary(int fd, int folder, std::string* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    *name = kTemporaryPrefix + RandomSuffix();
    if (!Go(file_steps::kLink)) break;
    if (::linkat(AT_FDCWD, self.c_str(), folder, name->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  name->clear();
  return false;
}

// The names of a file's extended attributes, its access ACL among them
// (system.posix_acl_access); none where the file system keeps none. False
// when they cannot be listed.
bool AttributeNames(int fd, std::vector<std::string>* names) {
  names->clear();
  std::vector<char> buffer;
  for (;;) {
    const ssize_t need = ::flistxattr(fd, nullptr, 0);
    if (need < 0) return errno == ENOTSUP;
    buffer.resize(static_cast<std::size_t>(need));
    const ssize_t got = need == 0 ? 0 : ::flistxattr(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == ERANGE) continue;  // grew since it was measured
    if (got < 0) return false;
    for (std::size_t start = 0; start < static_cast<std::size_t>(got);) {
      const std::string name(buffer.data() + start);
      if (!name.empty()) names->push_back(name);
      start += name.size() + 1;
    }
    return true;
  }
}

bool AttributeValue(int fd, const std::string& name, std::vector<char>* value) {
  for (;;) {
    const ssize_t need = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (need < 0) return false;
    value->resize(static_cast<std::size_t>(need));
    const ssize_t got = need == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value->resize(static_cast<std::size_t>(got));
    return true;
  }
}

// Gives the replacement file the old file's extended attributes and ACL
// and no others (a folder's default ACL gives a new file one of its own):
// a replacement that lost an ACL entry denying a user could let them read
// it. False when they cannot all be carried; the bytes then go in place.
bool CarryAttributes(int from, int to) {
  std::vector<std::string> old;
  std::vector<std::string> fresh;
  if (!AttributeNames(from, &old) || !AttributeNames(to, &fresh)) return false;
  for (const std::string& name : fresh) {
    if (std::find(old.begin(), old.end(), name) == old.end() && ::fremovexattr(to, name.c_str()) != 0)
      return false;
  }
  std::vector<char> value;
  for (const std::string& name : old) {
    if (!AttributeValue(from, name, &value) ||
        ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
      return false;
  }
  return true;
}

// Removes the temporary name on every way out that did not hand it on.
class TemporaryName {
 public:
  explicit TemporaryName(int folder) : folder_(folder) {}
  ~TemporaryName() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  std::string* Name() { return &name_; }
  void Keep() { name_.clear(); }

 private:
  int folder_;
  std::string name_;
};

// An open regular file, with the folder that holds it and its name there,
// every link on the way resolved: where a replacement goes and takes the
// name.
class PosixFile : public NativeFile {
 public:
  PosixFile(OwnedDescriptor fd, OwnedDescriptor folder, std::string name)
      : fd_(std::move(fd)), folder_(std::move(folder)), name_(std::move(name)) {}
  // A new file that takes its name only at Publish: until then it has none,
  // or the temporary one given.
  PosixFile(OwnedDescriptor fd, OwnedDescriptor folder, std::string name, std::string temporary)
      : fd_(std::move(fd)),
        folder_(std::move(folder)),
        name_(std::move(name)),
        temporary_(std::move(temporary)),
        pending_(true) {}

  std::int64_t Length() const override {
    struct stat status {};
    if (::fstat(fd_.Get(), &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
  }

  std::int64_t ReadSome(void* buffer, std::size_t count, FileFailure* failure) override {
    for (;;) {
      const ssize_t got = ::read(fd_.Get(), buffer, count);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      *failure = FailureOf(errno);
      return -1;
    }
  }

  bool WriteAll(const std::uint8_t* data, std::size_t count, FileFailure* failure) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t put = Go(file_steps::kWrite) ? ::write(fd_.Get(), data + done, count - done) : -1;
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *failure = FailureOf(put < 0 ? errno : EIO);
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  bool Sync(FileFailure* failure) override {
    if (Go(file_steps::kSync) && ::fsync(fd_.Get()) == 0) return true;
    *failure = FailureOf(errno);
    return false;
  }

  // A folder that we may not read cannot be flushed by us; the system does
  // it in time.
  bool SyncFolder(FileFailure* failure) override {
    OwnedDescriptor folder(::openat(folder_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsValid()) return true;
    if ((!Go(file_steps::kFolder) || ::fsync(folder.Get()) != 0) && errno != EINVAL) {
      *failure = FailureOf(errno);
      return false;
    }
    return true;
  }

  // The new bytes in a file of their own beside the old one, on the disk,
  // then one rename: at every moment the name holds the old file or the new.
  // Another save that gave the name a file of its own meanwhile (two reads
  // into one file) does not stop this one: as a save after it would, this
  // one replaces that file in turn, which is checked as the open checked
  // the first, and whose mode, owner and attributes the new one then takes.
  Replaced ReplaceByNewFile(const std::uint8_t* data, std::size_t count, FileFailure* failure) override {
    const FileFailure before = *failure;
    for (int tries = 0;; ++tries) {
      *failure = before;
      bool nameMoved = false;
      const Replaced replaced = ReplaceOnce(data, count, failure, &nameMoved);
      if (!nameMoved) return replaced;
      if (tries == kNameMovedTries) {
        *failure = {Kind::SystemError, EBUSY};
        return Replaced::Failed;
      }
      if (!TakeFileUnderName(failure)) return Replaced::Failed;
    }
  }

  // The file that now holds the name, checked and opened as OpenNativeFile
  // checks and opens one to write: a regular file that grants write, the
  // name not followed.
  bool TakeFileUnderName(FileFailure* failure) {
    struct stat named {};
    if (::fstatat(folder_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      *failure = FailureOf(errno);
      return false;
    }
    if (S_ISLNK(named.st_mode)) {
      *failure = {Kind::RefusedLink, ELOOP};
      return false;
    }
    if (!S_ISREG(named.st_mode) || !GrantsWrite(named)) {
      *failure = {S_ISREG(named.st_mode) ? Kind::ReadOnlyByMode : Kind::NotRegularFile, 0};
      return false;
    }
    OwnedDescriptor fd(
        ::openat(folder_.Get(), name_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd.IsValid()) {
      *failure = errno == ELOOP ? FileFailure{Kind::RefusedLink, ELOOP} : FailureOf(errno);
      return false;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
      *failure = FailureOf(errno);
      return false;
    }
    if (!S_ISREG(status.st_mode) || !GrantsWrite(status)) {
      *failure = {S_ISREG(status.st_mode) ? Kind::ReadOnlyByMode : Kind::NotRegularFile, 0};
      return false;
    }
    fd_ = std::move(fd);
    return true;
  }

  Replaced ReplaceOnce(const std::uint8_t* data, std::size_t count, FileFailure* failure, bool* nameMoved) {
    auto failed = [failure](FileFailure why) {
      *failure = why;
      return Replaced::Failed;
    };
    struct stat old {};
    if (::fstat(fd_.Get(), &old) != 0) return failed(FailureOf(errno));
    // A rename would part the file from its other names.
    if (old.st_nlink > 1) return Replaced::NoNewFile;
    TemporaryName temporary(folder_.Get());
    OwnedDescriptor fd(MakeTemporary(folder_.Get(), temporary.Name(), 0600));
    if (!fd.IsValid()) {
      if (RefusesNewNames(errno)) return Replaced::NoNewFile;
      return failed(FailureOf(errno));
    }
    if (!Go(file_steps::kWrite) || !WriteAllAt(fd.Get(), data, count, 0)) return failed(FailureOf(errno));
    if (!Go(file_steps::kAttributes)) return failed(FailureOf(errno));
    // The owner first: a change of owner clears the set-ID bits of the mode.
    if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] int groupOnly = ::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(fd.Get(), old.st_mode & kPermissionBits) != 0) return failed(FailureOf(errno));
    if (!CarryAttributes(fd_.Get(), fd.Get())) return Replaced::NoNewFile;
    // An ACL set on a file may clear its set-group-ID bit: the mode once more.
    struct stat made {};
    if (::fstat(fd.Get(), &made) != 0) return failed(FailureOf(errno));
    if ((made.st_mode & kPermissionBits) != (old.st_mode & kPermissionBits) &&
        ::fchmod(fd.Get(), old.st_mode & kPermissionBits) != 0)
      return failed(FailureOf(errno));
    if (!Go(file_steps::kSync) || ::fsync(fd.Get()) != 0) return failed(FailureOf(errno));
    {
      // A nameless file's temporary name lasts from the link to the rename,
      // with no stop between them but a kill.
      SignalsHeld held;
      if (temporary.Name()->empty() && !NameTemporary(fd.Get(), folder_.Get(), temporary.Name()))
        return failed(FailureOf(errno));
      // The name must still be the file that was checked when it was opened.
      if (!NameHolds(folder_.Get(), name_, old)) {
        *nameMoved = true;
        return failed({Kind::SystemError, ESTALE});
      }
      if (!Go(file_steps::kRename) ||
          ::renameat(folder_.Get(), temporary.Name()->c_str(), folder_.Get(), name_.c_str()) != 0) {
        // A sticky folder keeps others from renaming over a file that is not
        // theirs; a file bound over the name (a mount point) cannot be
        // renamed over at all (EBUSY).
        if (RefusesNewNames(errno) || errno == EBUSY) return Replaced::NoNewFile;
        return failed(FailureOf(errno));
      }
      temporary.Keep();
    }
    fd_ = std::move(fd);
    return SyncFolder(failure) ? Replaced::Done : Replaced::Failed;
  }

  // Over the old bytes, which are never cut first: the room for the new
  // ones is reserved before any is written, so a full disk refuses the save
  // with the old contents whole. Each way is as few steps as it can be: a
  // file whose bytes begin with the new ones is only cut; one no longer
  // than the new bytes takes them in one write, which leaves it old or new;
  // only a longer file with other bytes takes a write and then a cut, which
  // no stop but a kill comes between.
  bool ReplaceInPlace(const std::uint8_t* data, std::size_t count, FileFailure* failure) override {
    const int fd = fd_.Get();
    auto failed = [failure] {
      *failure = FailureOf(errno);
      return false;
    };
    struct stat now {};
    if (::fstat(fd, &now) != 0) return failed();
    const off_t length = static_cast<off_t>(count);
    const bool longer = now.st_size > length;
    if (longer && BeginsWith(fd, data, count)) {
      if (!Go(file_steps::kTruncate) || ::ftruncate(fd, length) != 0) return failed();
    } else {
#ifdef FALLOC_FL_KEEP_SIZE
      if (count > 0 && (!Go(file_steps::kReserve) || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0) &&
          errno != EOPNOTSUPP && errno != ENOSYS)
        return failed();
#endif
      SignalsHeld held;
      if (!Go(file_steps::kWrite) || !WriteAllAt(fd, data, count, 0)) return failed();
      if (longer && (!Go(file_steps::kTruncate) || ::ftruncate(fd, length) != 0)) return failed();
    }
    if (!Go(file_steps::kSync) || ::fsync(fd) != 0) return failed();
    return true;
  }

  // A new file takes its name: never over a file that took the name since
  // the open, and, from a temporary name, with no stop but a kill between
  // the new name and the end of the temporary one.
  bool Publish(FileFailure* failure) override {
    if (!pending_) return true;
    SignalsHeld held;
    bool linked = false;
    if (temporary_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
      linked = Go(file_steps::kLink) &&
               ::linkat(AT_FDCWD, self.c_str(), folder_.Get(), name_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    } else {
      linked = Go(file_steps::kLink) &&
               ::linkat(folder_.Get(), temporary_.c_str(), folder_.Get(), name_.c_str(), 0) == 0;
    }
    if (!linked) {
      *failure = FailureOf(errno);
      return false;
    }
    pending_ = false;
    if (!temporary_.empty()) {
      if (Go(file_steps::kUnlink)) ::unlinkat(folder_.Get(), temporary_.c_str(), 0);
      temporary_.clear();
    }
    return true;
  }

  // A new file that never took its name leaves none, whatever removeName says.
  bool Close(bool removeName, FileFailure* failure) override {
    struct stat mine {};
    const std::string& name = pending_ ? temporary_ : name_;
    if ((removeName || pending_) && !name.empty() && ::fstat(fd_.Get(), &mine) == 0 &&
        NameHolds(folder_.Get(), name, mine))
      ::unlinkat(folder_.Get(), name.c_str(), 0);
    const bool closed = ::close(fd_.Release()) == 0;
    if (!closed) *failure = FailureOf(errno);
    return closed;
  }

 private:
  OwnedDescriptor fd_;
  OwnedDescriptor folder_;
  std::string name_;
  std::string temporary_;  // a new file's name until Publish; none for a nameless one
  bool pending_ = false;   // a new file that has not taken its name yet
};

}  // namespace

std::unique_ptr<NativeFile> OpenNativeFile(const std::string& path, File::Mode mode, bool* created,
                                           FileFailure* failure) {
  auto refuse = [failure](FileFailure why) -> std::unique_ptr<NativeFile> {
    *failure = why;
    return nullptr;
  };
  // A name that is no file for this mode is refused before it is opened:
  // opening a device already does something (a serial line raises DTR).
  Location at;
  if (FileFailure located = Locate(path, &at); located.kind != Kind::None) return refuse(located);
  if (at.exists) {
    if (!S_ISREG(at.status.st_mode)) return refuse({Kind::NotRegularFile, 0});
    if (Writes(mode) && !GrantsWrite(at.status)) return refuse({Kind::ReadOnlyByMode, 0});
  } else if (mode != File::Mode::Create) {
    return refuse({Kind::SystemError, ENOENT});
  } else if (at.throughLink) {
    // A link that names nothing would have the file made wherever it points.
    return refuse({Kind::RefusedLink, 0});
  }

  // A new name stays free until the file takes it at Publish, full: a
  // save cut short leaves no empty file under it. The file is made as an
  // open with O_CREAT would make it (its mode, the folder's default ACL).
  if (!at.exists) {
    std::string temporary;
    OwnedDescriptor made(MakeTemporary(at.folder.Get(), &temporary, 0666));
    if (!made.IsValid()) return refuse(FailureOf(errno));
    *created = true;
    return std::make_unique<PosixFile>(std::move(made), std::move(at.folder), at.name, std::move(temporary));
  }

  // Never waits, even for a FIFO that took the name since the check, and
  // never follows a link that took it: the name is used as it was checked.
  const int flags = (Writes(mode) ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  OwnedDescriptor fd(::openat(at.folder.Get(), at.name.c_str(), flags));
  if (!fd.IsValid()) return refuse(errno == ELOOP ? FileFailure{Kind::RefusedLink, ELOOP} : FailureOf(errno));
  struct stat opened {};
  FileFailure refusal;
  if (::fstat(fd.Get(), &opened) != 0) {
    refusal = FailureOf(errno);
  } else if (!S_ISREG(opened.st_mode)) {
    refusal = {Kind::NotRegularFile, 0};
  } else if (Writes(mode) && !GrantsWrite(opened)) {
    refusal = {Kind::ReadOnlyByMode, 0};
  }
  if (refusal.kind != Kind::None) return refuse(refusal);
  // The descriptor stays non-blocking: a regular file whose read waits for
  // data that may never come (/proc/kmsg as root, a trace pipe) then gives
  // nothing at once, as a file that cannot be read; other files never wait.
  *created = false;
  return std::make_unique<PosixFile>(std::move(fd), std::move(at.folder), at.name);
}

FileFailure NotOpenForThisCall() { return {Kind::SystemError, EBADF}; }

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

void OpenMissingStandardStreams() {
  // The lowest free number is the one that is missing, as they go in order;
  // these stay open for the whole run, as standard streams do.
  for (int stream = 0; stream <= 2; ++stream) {
    if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF)
      ::open("/dev/null", stream == 0 ? O_WRONLY : O_RDONLY);
  }
}

}  // namespace os
