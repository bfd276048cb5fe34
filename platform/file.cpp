/*
 * Wraps one file descriptor with a write buffer. Writes gather in memory and go out once 4096
 * bytes are held; reading, seeking, truncating and closing flush first, so that they act on the
 * file as the caller left it. A failed write sets a flag that stays until the file is closed and
 * makes the flushes after it report failure.
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

namespace {
constexpr std::size_t kBufferSize = 4096;

int OpenFlags(File::Mode mode) {
  switch (mode) {
    case File::Mode::Read: return O_RDONLY;
    case File::Mode::ReadWrite: return O_RDWR;
    case File::Mode::Create: return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}
}  // namespace

File::File(const std::string& path, Mode mode) {
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal; O_CLOEXEC keeps the
  // descriptor out of programs started by exec.
  int fd = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return;
  // A folder opens for reading on Linux, but it is not a file.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

File::~File() { Close(); }

// The source is left with -1, so its destructor closes nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writeFailed_(other.writeFailed_),
      buffer_(std::move(other.buffer_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    writeFailed_ = other.writeFailed_;
    buffer_ = std::move(other.buffer_);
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
    // A signal that interrupts the call before a byte has moved is no error: try again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool File::ReadAll(std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  if (fd_ < 0 || !Flush()) return false;
  std::uint8_t chunk[kBufferSize];
  for (;;) {
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
}

bool File::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

bool File::Write(const void* data, std::size_t count) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  // With 4095 bytes held, one more makes 4096 and sends them all.
  if (buffer_.size() >= kBufferSize) return Flush();
  return !writeFailed_;
}

bool File::Flush() {
  if (fd_ < 0) return false;
  // One write may take fewer bytes than offered, so the loop goes on from done. After a failure
  // the rest is dropped, not kept for a later flush.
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
  // The descriptor is closed even when the flush failed; the result covers both steps.
  bool closed = ::close(fd_) == 0;
  fd_ = -1;
  writeFailed_ = false;
  return written && closed;
}

}  // namespace platform
