#include "os/file.h"

// What writing a file means on every system: bytes gather in the buffer and
// reach the file at Flush or Close, or all at once through Replace. Opening,
// the system calls and the replacement itself are the system's own.

namespace os {

bool File::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

bool File::Write(const void* data, std::size_t count) {
  if (fd_ < 0 || mode_ == Mode::Read) return Refuse();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (!staged_ && buffer_.size() >= kBufferSize) return Flush();
  return !writeFailed_;
}

bool File::Rewrite(const void* data, std::size_t count) {
  if (fd_ < 0 || mode_ == Mode::Read) return Refuse();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (staged_) {
    buffer_.assign(bytes, bytes + count);
    return true;
  }
  buffer_.clear();
  // Close reports it as it reports a failed write.
  if (!writeFailed_ && !Replace(bytes, count)) writeFailed_ = true;
  return !writeFailed_;
}

}  // namespace os
