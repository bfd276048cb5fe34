#include "os/file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "os/posix/owned_descriptor.h"

namespace os {

namespace {

using Kind = FileFailure::Kind;

constexpr mode_t kAnyoneMayWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// The new contents of a file wait under such a name in its folder: short,
// so that it fits wherever the file's own name fits.
constexpr const char* kTemporaryPrefix = ".zarmek-";
constexpr int kTemporaryNameTries = 100;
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
  return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == status.st_dev && now.st_ino == status.st_ino;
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

// A new empty file in the folder, readable and writable by its owner only.
// Where the system has them it is a file without a name, which a save cut
// short leaves nowhere; *name is then empty. -1 with errno set when the
// folder takes no new file.
int MakeTemporary(int folder, std::string* name) {
  name->clear();
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) == 0) {
    int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Older systems and some file systems have none.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
#endif
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    *name = kTemporaryPrefix + RandomSuffix();
    int fd = ::openat(folder, name->c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives a file without a name a free temporary name in the folder, which
// it keeps only for the moment until the rename.
bool NameTemporary(int fd, int folder, std::string* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    *name = kTemporaryPrefix + RandomSuffix();
    if (::linkat(AT_FDCWD, self.c_str(), folder, name->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  name->clear();
  return false;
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

}  // namespace

const char* FileFailureKindName(FileFailure::Kind kind) {
  switch (kind) {
    case Kind::None: return "none";
    case Kind::NotRegularFile: return "not a regular file";
    case Kind::PermissionDenied: return "permission denied";
    case Kind::ReadOnlyByMode: return "read-only by its mode";
    case Kind::NoSpace: return "no space left";
    case Kind::ShortRead: return "short read";
    case Kind::TooLarge: return "too large";
    case Kind::RefusedLink: return "refused link";
    case Kind::SystemError: return "system error";
  }
  return "?";
}

File::File(const std::string& path, Mode mode) { Open(path, mode); }

bool File::Open(const std::string& path, Mode mode) {
  // A name that is no file for this mode is refused before it is opened:
  // opening a device already does something (a serial line raises DTR).
  Location at;
  failure_ = Locate(path, &at);
  if (failure_.kind != Kind::None) return false;
  if (at.exists) {
    if (!S_ISREG(at.status.st_mode)) return Fail(Kind::NotRegularFile);
    if (Writes(mode) && !GrantsWrite(at.status)) return Fail(Kind::ReadOnlyByMode);
  } else if (mode != Mode::Create) {
    return Fail(Kind::SystemError, ENOENT);
  } else if (at.throughLink) {
    // A link that names nothing would have the file made wherever it points.
    return Fail(Kind::RefusedLink);
  }

  // Never waits, even for a FIFO that took the name since the check, and
  // never follows a link that took it: the name is used as it was checked.
  int flags = (Writes(mode) ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  if (!at.exists) flags |= O_CREAT | O_EXCL;
  OwnedDescriptor fd(::openat(at.folder.Get(), at.name.c_str(), flags, 0666));
  if (!fd.IsValid()) return errno == ELOOP ? Fail(Kind::RefusedLink, ELOOP) : FailWithErrno(errno);
  struct stat opened {};
  bool admitted = ::fstat(fd.Get(), &opened) == 0 || FailWithErrno(errno);
  if (admitted && !S_ISREG(opened.st_mode)) admitted = Fail(Kind::NotRegularFile);
  // A file this open made may write itself whatever mode the umask left it.
  if (admitted && at.exists && Writes(mode) && !GrantsWrite(opened))
    admitted = Fail(Kind::ReadOnlyByMode);
  if (!admitted) {
    if (!at.exists) ::unlinkat(at.folder.Get(), at.name.c_str(), 0);
    return false;
  }
  // The descriptor stays non-blocking: a regular file whose read waits for
  // data that may never come (/proc/kmsg as root, a trace pipe) then gives
  // nothing at once, as a file that cannot be read; other files never wait.
  fd_ = fd.Release();
  folder_ = at.folder.Release();
  name_ = at.name;
  mode_ = mode;
  created_ = !at.exists;
  // The old contents stay untouched until the new ones are complete.
  staged_ = mode == Mode::Create && at.exists;
  return true;
}

std::int64_t File::Length() const {
  if (fd_ < 0) return -1;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (fd_ < 0 || staged_) {
    Refuse();
    return 0;
  }
  if (!Flush()) return 0;
  std::size_t done = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    ssize_t got = ::read(fd_, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      FailWithErrno(errno);
      break;
    }
    if (got == 0) {
      Fail(Kind::ShortRead);
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool File::ReadAll(std::vector<std::uint8_t>* bytes, std::size_t limit) {
  bytes->clear();
  if (fd_ < 0 || staged_) return Refuse();
  if (!Flush()) return false;
  std::uint8_t chunk[kBufferSize];
  // One byte past the limit tells a longer file from one of just the limit.
  for (;;) {
    std::size_t wanted = std::min(sizeof chunk, limit + 1 - bytes->size());
    ssize_t got = ::read(fd_, chunk, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailWithErrno(errno);
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (bytes->size() > limit) return Fail(Kind::TooLarge);
  }
}

bool File::Flush() {
  if (fd_ < 0) return false;
  if (staged_) return !writeFailed_;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      writeFailed_ = true;
      FailWithErrno(put < 0 ? errno : EIO);
      break;
    }
    written_ = true;
    done += static_cast<std::size_t>(put);
  }
  buffer_.clear();
  return !writeFailed_;
}

bool File::Close() { return CloseAndMaybeRemove(false); }

bool File::CloseOrRemoveCreated() { return CloseAndMaybeRemove(true); }

bool File::CloseAndMaybeRemove(bool removeCreated) {
  if (fd_ < 0) return false;
  bool done = Commit();
  if (!done && removeCreated && created_) {
    struct stat mine {};
    if (::fstat(fd_, &mine) == 0 && NameHolds(folder_, name_, mine))
      ::unlinkat(folder_, name_.c_str(), 0);
  }
  if (::close(fd_) != 0 && done) done = FailWithErrno(errno);
  fd_ = -1;
  Release();
  return done;
}

void File::Abandon() {
  if (fd_ < 0) return;
  struct stat mine {};
  if (created_ && ::fstat(fd_, &mine) == 0 && NameHolds(folder_, name_, mine))
    ::unlinkat(folder_, name_.c_str(), 0);
  ::close(fd_);
  fd_ = -1;
  Release();
}

// Whatever was written reaches the disk, the name of a new file included.
bool File::Commit() {
  if (staged_) {
    const bool done = !writeFailed_ && Replace(buffer_.data(), buffer_.size());
    buffer_.clear();
    return done;
  }
  if (!Flush()) return false;
  if (!written_ && !created_) return true;
  if (::fsync(fd_) != 0) return FailWithErrno(errno);
  written_ = false;
  return !created_ || SyncFolder();
}

// The new bytes in a file of their own beside the old one, on the disk,
// then one rename: at every moment the name holds the old file or the new.
File::Replaced File::ReplaceByNewFile(const std::uint8_t* data, std::size_t count) {
  auto failed = [this](FileFailure failure) {
    failure_ = failure;
    return Replaced::Failed;
  };
  struct stat old {};
  if (::fstat(fd_, &old) != 0) return failed(FailureOf(errno));
  // A rename would part the file from its other names.
  if (old.st_nlink > 1) return Replaced::NoNewFile;
  TemporaryName temporary(folder_);
  OwnedDescriptor fd(MakeTemporary(folder_, temporary.Name()));
  if (!fd.IsValid()) {
    if (RefusesNewNames(errno)) return Replaced::NoNewFile;
    return failed(FailureOf(errno));
  }
  if (!WriteAllAt(fd.Get(), data, count, 0)) return failed(FailureOf(errno));
  // The owner first: a change of owner clears the set-ID bits of the mode.
  if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] int groupOnly = ::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid);
  }
  if (::fchmod(fd.Get(), old.st_mode & kPermissionBits) != 0 || ::fsync(fd.Get()) != 0)
    return failed(FailureOf(errno));
  if (temporary.Name()->empty() && !NameTemporary(fd.Get(), folder_, temporary.Name()))
    return failed(FailureOf(errno));
  // The name must still be the file that was checked when it was opened.
  if (!NameHolds(folder_, name_, old)) return failed({Kind::SystemError, ESTALE});
  if (::renameat(folder_, temporary.Name()->c_str(), folder_, name_.c_str()) != 0) {
    // A sticky folder keeps others from renaming over a file that is not theirs.
    if (RefusesNewNames(errno)) return Replaced::NoNewFile;
    return failed(FailureOf(errno));
  }
  temporary.Keep();
  ::close(std::exchange(fd_, fd.Release()));
  written_ = false;
  return SyncFolder() ? Replaced::Done : Replaced::Failed;
}

// Over the old bytes, which are never cut first: the room for the new ones
// is reserved before any is written, so a full disk refuses the save with
// the old contents whole.
bool File::ReplaceInPlace(const std::uint8_t* data, std::size_t count) {
#ifdef FALLOC_FL_KEEP_SIZE
  if (count > 0 && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(count)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return FailWithErrno(errno);
#endif
  if (!WriteAllAt(fd_, data, count, 0) || ::ftruncate(fd_, static_cast<off_t>(count)) != 0 ||
      ::fsync(fd_) != 0)
    return FailWithErrno(errno);
  written_ = false;
  return true;
}

// A name made or changed in the folder reaches the disk with it. A folder
// that we may not read cannot be flushed by us; the system does it in time.
bool File::SyncFolder() {
  OwnedDescriptor folder(::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsValid()) return true;
  if (::fsync(folder.Get()) != 0 && errno != EINVAL) return FailWithErrno(errno);
  return true;
}

// A call the file is not open for is refused as the system refuses it; one
// on a file that is not open at all keeps the reason it is not.
bool File::Refuse() {
  if (fd_ >= 0) Fail(Kind::SystemError, EBADF);
  return false;
}

bool File::FailWithErrno(int error) {
  failure_ = FailureOf(error);
  return false;
}

void File::Release() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  name_.clear();
  created_ = staged_ = written_ = writeFailed_ = false;
  buffer_.clear();
}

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
    if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
  }
}

}  // namespace os
