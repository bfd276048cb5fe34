#include "os/file.h"

// What a file is on every system: its ownership, its failures, and the
// sequence of its calls: bytes gather in the buffer and reach the file at
// Flush or Close, or all at once through Replace; reads go to the end or
// stop at a limit. Opening, the system calls and the two ways of replacing
// are each system's own (os/native_file.h).

#include <algorithm>
#include <utility>

#include "os/native_file.h"

namespace os {

using Kind = FileFailure::Kind;

const char* FileFailureKindName(FileFailure::Kind kind) {
  switch (kind) {
    case Kind::None: return "none";
    case Kind::NotRegularFile: return "not a regular file";
    case Kind::PermissionDenied: return "permission denied";
    case Kind::ReadOnlyByMode: return "read-only to everyone";
    case Kind::NoSpace: return "no space left";
    case Kind::ShortRead: return "short read";
    case Kind::TooLarge: return "too large";
    case Kind::RefusedLink: return "refused link";
    case Kind::SystemError: return "system error";
  }
  return "?";
}

File::File() = default;

File::File(const std::string& path, Mode mode) { Open(path, mode); }

File::~File() { Close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = std::move(other.native_);
    mode_ = other.mode_;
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

bool File::Open(const std::string& path, Mode mode) {
  failure_ = {};
  bool created = false;
  native_ = OpenNativeFile(path, mode, &created, &failure_);
  if (!native_) return false;
  mode_ = mode;
  created_ = created;
  // The old contents stay untouched until the new ones are complete.
  staged_ = mode == Mode::Create && !created;
  return true;
}

std::int64_t File::Length() const { return native_ ? native_->Length() : -1; }

std::size_t File::Read(void* buffer, std::size_t count) {
  if (!native_ || staged_) {
    Refuse();
    return 0;
  }
  if (!Flush()) return 0;
  std::size_t done = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    const std::int64_t got = native_->ReadSome(bytes + done, count - done, &failure_);
    if (got < 0) break;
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
  if (!native_ || staged_) return Refuse();
  if (!Flush()) return false;
  std::uint8_t chunk[kBufferSize];
  // One byte past the limit tells a longer file from one of just the limit.
  for (;;) {
    const std::size_t wanted = std::min(sizeof chunk, limit + 1 - bytes->size());
    const std::int64_t got = native_->ReadSome(chunk, wanted, &failure_);
    if (got < 0) return false;
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (bytes->size() > limit) return Fail(Kind::TooLarge);
  }
}

bool File::WriteByte(std::uint8_t byte) { return Write(&byte, 1); }

bool File::Write(const void* data, std::size_t count) {
  if (!native_ || mode_ == Mode::Read) return Refuse();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (!staged_ && buffer_.size() >= kBufferSize) return Flush();
  return !writeFailed_;
}

bool File::Rewrite(const void* data, std::size_t count) {
  if (!native_ || mode_ == Mode::Read) return Refuse();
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

bool File::Flush() {
  if (!native_) return false;
  if (staged_) return !writeFailed_;
  if (!buffer_.empty()) {
    if (native_->WriteAll(buffer_.data(), buffer_.size(), &failure_)) {
      written_ = true;
    } else {
      writeFailed_ = true;
    }
  }
  buffer_.clear();
  return !writeFailed_;
}

bool File::Close() { return CloseAndMaybeRemove(false); }

bool File::CloseOrRemoveCreated() { return CloseAndMaybeRemove(true); }

bool File::CloseAndMaybeRemove(bool removeCreated) {
  if (!native_) return false;
  bool done = Commit();
  FileFailure closing;
  if (!native_->Close(!done && removeCreated && created_, &closing) && done) {
    failure_ = closing;
    done = false;
  }
  Release();
  return done;
}

void File::Abandon() {
  if (!native_) return;
  FileFailure ignored;
  native_->Close(created_, &ignored);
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
  if (!native_->Sync(&failure_)) return false;
  written_ = false;
  return !created_ || (native_->Publish(&failure_) && native_->SyncFolder(&failure_));
}

bool File::Replace(const std::uint8_t* data, std::size_t count) {
  // A file of our own making has no old bytes to keep.
  if (!created_) {
    switch (native_->ReplaceByNewFile(data, count, &failure_)) {
      case NativeFile::Replaced::Done: written_ = false; return true;
      case NativeFile::Replaced::Failed: return false;
      case NativeFile::Replaced::NoNewFile: break;
    }
  }
  if (!native_->ReplaceInPlace(data, count, &failure_)) return false;
  written_ = false;
  return true;
}

bool File::Fail(FileFailure::Kind kind, int error) {
  failure_ = {kind, error};
  return false;
}

// A call the file is not open for is refused as the system refuses it; one
// on a file that is not open at all keeps the reason it is not.
bool File::Refuse() {
  if (native_) failure_ = NotOpenForThisCall();
  return false;
}

void File::Release() {
  native_.reset();
  created_ = staged_ = written_ = writeFailed_ = false;
  buffer_.clear();
}

}  // namespace os
