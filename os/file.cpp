#include "os/file.h"

// What a file is on every system: its ownership, its failures, and writing:
// bytes gather in the buffer and reach the file at Flush or Close, or all at
// once through Replace. Opening, the system calls and the two ways of
// replacing are the system's own. Built into each system's library, since
// that code calls back into this.

#include <utility>

namespace os {

File::~File() { Close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    mode_ = other.mode_;
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    created_ = std::exchange(other.created_, false);
    staged_ = std::exchange(other.staged_, false);
    written_ = std::exchange(other.written_, false);
    writeFailed_ = std::exchange(other.writeFailed_, false);
    buffer_ = std::move(other.buffer_);
    other.buffer_.clear();
    failure_ = other.failure_;
  }
  return *this;
}

bool File::Fail(FileFailure::Kind kind, int error) {
  failure_ = {kind, error};
  return false;
}

bool File::Replace(const std::uint8_t* data, std::size_t count) {
  // A file of our own making has no old bytes to keep.
  if (!created_) {
    switch (ReplaceByNewFile(data, count)) {
      case Replaced::Done: return true;
      case Replaced::Failed: return false;
      case Replaced::NoNewFile: break;
    }
  }
  return ReplaceInPlace(data, count);
}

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
