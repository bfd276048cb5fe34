#include "os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "os/posix/owned_descriptor.h"

namespace os {

namespace {
constexpr std::size_t kBufferSize = 4096;
constexpr mode_t kAnyoneMayWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool Writes(File::Mode mode) { return mode != File::Mode::Read; }

// Only a regular file holds an image or settings: a FIFO or a device holds
// the open or the read for good, swallows the bytes or never ends. A file
// that grants write to nobody is read-only to root too, as a read-only
// attribute binds administrators.
bool Admits(const struct stat& status, File::Mode mode) {
  if (!S_ISREG(status.st_mode)) return false;
  return !Writes(mode) || (status.st_mode & kAnyoneMayWrite) != 0;
}

bool IsLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

File::File(const std::string& path, Mode mode) {
  // A name that is no file for this mode is refused before it is opened:
  // opening a device already does something (a serial line raises DTR).
  struct stat named {};
  const bool exists = ::stat(path.c_str(), &named) == 0;
  if (exists ? !Admits(named, mode) : (mode != Mode::Create || errno != ENOENT)) return;

  // Never waits, even for a FIFO that took the name since the check. A new
  // name is made only where nothing stands, except that a dangling link is
  // followed to the file it names.
  int flags = (Writes(mode) ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!exists) flags |= IsLink(path) ? O_CREAT : O_CREAT | O_EXCL;
  OwnedDescriptor fd(::open(path.c_str(), flags, 0666));
  // A file this open made may write itself whatever mode the umask left it.
  const Mode check = exists ? mode : Mode::Read;
  struct stat opened {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || !Admits(opened, check)) return;
  // Emptied only now that it is known to be a file: it is written in place.
  if (mode == Mode::Create && exists && ::ftruncate(fd.Get(), 0) != 0) return;
  // The descriptor stays non-blocking: a regular file whose read waits for
  // data that may never come (/proc/kmsg as root, a trace pipe) then gives
  // nothing at once, as a file that cannot be read; other files never wait.
  if (!exists) createdPath_ = RealPath(path);
  fd_ = fd.Release();
}

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writeFailed_(other.writeFailed_),
      buffer_(std::move(other.buffer_)),
      createdPath_(std::move(other.createdPath_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    writeFailed_ = other.writeFailed_;
    buffer_ = std::move(other.buffer_);
    createdPath_ = std::move(other.createdPath_);
  }
  return *this;
}

std::int64_t File::Length() const {
  if (fd_ < 0) return -1;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (fd_ < 0 || !Flush()) return 0;
  std::size_t done = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    ssize_t got = ::read(fd_, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool File::ReadAll(std::vector<std::uint8_t>* bytes, std::size_t limit) {
  bytes->clear();
  if (fd_ < 0 || !Flush()) return false;
  std::uint8_t chunk[kBufferSize];
  // One byte past the limit tells a longer file from one of just the limit.
  for (;;) {
    std::size_t wanted = std::min(sizeof chunk, limit + 1 - bytes->size());
    ssize_t got = ::read(fd_, chunk, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (bytes->size() > limit) return false;
  }
}

bool File::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

bool File::Write(const void* data, std::size_t count) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (buffer_.size() >= kBufferSize) return Flush();
  return !writeFailed_;
}

bool File::Flush() {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      writeFailed_ = true;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  buffer_.clear();
  return !writeFailed_;
}

bool File::SeekToStart() {
  if (fd_ < 0 || !Flush()) return false;
  return ::lseek(fd_, 0, SEEK_SET) == 0;
}

bool File::Truncate(std::int64_t length) {
  if (fd_ < 0 || !Flush()) return false;
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool File::Close() {
  if (fd_ < 0) return false;
  bool written = Flush();
  bool closed = ::close(fd_) == 0;
  fd_ = -1;
  writeFailed_ = false;
  createdPath_.clear();
  return written && closed;
}

bool File::CloseOrRemoveCreated() {
  const std::string created = createdPath_;
  const bool closed = Close();
  if (!closed && !created.empty()) ::unlink(created.c_str());
  return closed;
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
