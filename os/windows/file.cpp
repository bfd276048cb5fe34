#include "os/file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "os/windows/wide_text.h"

// The file behind File is a HANDLE, held in the int the class has for it:
// Windows keeps handles within 32 bits so that they pass between 32-bit
// and 64-bit code, and never gives INVALID_HANDLE_VALUE (-1) for an open
// file. The class's folder descriptor is unused here; its name is the
// file's whole path, where a replacement goes and takes the name.
namespace os {

namespace {

using Kind = FileFailure::Kind;

constexpr const wchar_t* kTemporaryPrefix = L".zarmek-";
constexpr int kTemporaryNameTries = 100;

HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
int AsInt(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

bool Writes(File::Mode mode) { return mode != File::Mode::Read; }

FileFailure FailureOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return {Kind::PermissionDenied, static_cast<int>(error)};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return {Kind::NoSpace, static_cast<int>(error)};
    case ERROR_DIRECTORY: return {Kind::NotRegularFile, static_cast<int>(error)};
    default: return {Kind::SystemError, static_cast<int>(error)};
  }
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 20));
    DWORD put = 0;
    if (!::WriteFile(file, data + done, chunk, &put, nullptr)) return false;
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += put;
  }
  return true;
}

bool SeekTo(HANDLE file, std::int64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring RandomSuffix() {
  static unsigned counter = 0;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  wchar_t text[32];
  std::swprintf(text, 32, L"%08lx%08llx%04x", ::GetCurrentProcessId(),
                static_cast<unsigned long long>(now.QuadPart) & 0xFFFFFFFFull, ++counter & 0xFFFF);
  return text;
}

// The file a handle names: the path as given for a file it cannot open.
std::wstring FinalPath(HANDLE file) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  // \\?\C:\... is C:\...; \\?\UNC\server\... is \\server\...
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + buffer.substr(8);
  if (buffer.rfind(L"\\\\?\\", 0) == 0) return buffer.substr(4);
  return buffer;
}

}  // namespace

const char* FileFailureKindName(FileFailure::Kind kind) {
  switch (kind) {
    case Kind::None: return "none";
    case Kind::NotRegularFile: return "not a regular file";
    case Kind::PermissionDenied: return "permission denied";
    case Kind::ReadOnlyByMode: return "read-only by its attribute";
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
  failure_ = {};
  const std::wstring wide = Widen(path);
  if (wide.empty()) return Fail(Kind::SystemError, ERROR_FILE_NOT_FOUND);
  // A name that is no file for this mode is refused before it is opened:
  // opening a device already does something (a serial line raises DTR).
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DWORD error = ::GetLastError();
    if (mode != Mode::Create || (error != ERROR_FILE_NOT_FOUND)) return FailWithErrno(static_cast<int>(error));
  } else {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(Kind::NotRegularFile);
    // The read-only attribute binds every user, administrators included.
    if (Writes(mode) && (attributes & FILE_ATTRIBUTE_READONLY)) return Fail(Kind::ReadOnlyByMode);
  }

  const DWORD access = Writes(mode) ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE file = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              exists ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A link whose target is missing: a new file would be made wherever it points.
    if (exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && error == ERROR_FILE_NOT_FOUND)
      return Fail(Kind::RefusedLink, static_cast<int>(error));
    return FailWithErrno(static_cast<int>(error));
  }
  // Only files on a disk: a device, a pipe or a console is refused.
  bool admitted = ::GetFileType(file) == FILE_TYPE_DISK || Fail(Kind::NotRegularFile);
  BY_HANDLE_FILE_INFORMATION information {};
  if (admitted && ::GetFileInformationByHandle(file, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    admitted = Fail(Kind::NotRegularFile);
  if (!admitted) {
    ::CloseHandle(file);
    if (!exists) ::DeleteFileW(wide.c_str());
    return false;
  }
  fd_ = AsInt(file);
  name_ = path;
  mode_ = mode;
  created_ = !exists;
  // The old contents stay untouched until the new ones are complete.
  staged_ = mode == Mode::Create && exists;
  return true;
}

std::int64_t File::Length() const {
  if (fd_ < 0) return -1;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(AsHandle(fd_), &size)) return -1;
  return size.QuadPart;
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
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 20));
    DWORD got = 0;
    if (!::ReadFile(AsHandle(fd_), bytes + done, chunk, &got, nullptr)) {
      FailWithErrno(static_cast<int>(::GetLastError()));
      break;
    }
    if (got == 0) {
      Fail(Kind::ShortRead);
      break;
    }
    done += got;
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
    const DWORD wanted = static_cast<DWORD>(std::min(sizeof chunk, limit + 1 - bytes->size()));
    DWORD got = 0;
    if (!::ReadFile(AsHandle(fd_), chunk, wanted, &got, nullptr))
      return FailWithErrno(static_cast<int>(::GetLastError()));
    if (got == 0) return true;
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (bytes->size() > limit) return Fail(Kind::TooLarge);
  }
}

bool File::Flush() {
  if (fd_ < 0) return false;
  if (staged_) return !writeFailed_;
  if (!buffer_.empty()) {
    if (WriteAll(AsHandle(fd_), buffer_.data(), buffer_.size())) {
      written_ = true;
    } else {
      writeFailed_ = true;
      FailWithErrno(static_cast<int>(::GetLastError()));
    }
  }
  buffer_.clear();
  return !writeFailed_;
}

bool File::Close() { return CloseAndMaybeRemove(false); }

bool File::CloseOrRemoveCreated() { return CloseAndMaybeRemove(true); }

bool File::CloseAndMaybeRemove(bool removeCreated) {
  if (fd_ < 0) return false;
  bool done = Commit();
  if (!::CloseHandle(AsHandle(fd_)) && done) done = FailWithErrno(static_cast<int>(::GetLastError()));
  fd_ = -1;
  if (!done && removeCreated && created_) ::DeleteFileW(Widen(name_).c_str());
  Release();
  return done;
}

void File::Abandon() {
  if (fd_ < 0) return;
  ::CloseHandle(AsHandle(fd_));
  fd_ = -1;
  if (created_) ::DeleteFileW(Widen(name_).c_str());
  Release();
}

// Whatever was written reaches the disk.
bool File::Commit() {
  if (staged_) {
    const bool done = !writeFailed_ && Replace(buffer_.data(), buffer_.size());
    buffer_.clear();
    return done;
  }
  if (!Flush()) return false;
  if (!written_ && !created_) return true;
  if (!::FlushFileBuffers(AsHandle(fd_))) return FailWithErrno(static_cast<int>(::GetLastError()));
  written_ = false;
  return SyncFolder();
}

// The new bytes in a file of their own beside the old one, on the disk,
// then one move over the old name: at every moment the name holds the old
// file or the new.
File::Replaced File::ReplaceByNewFile(const std::uint8_t* data, std::size_t count) {
  HANDLE old = AsHandle(fd_);
  BY_HANDLE_FILE_INFORMATION information {};
  if (!::GetFileInformationByHandle(old, &information)) {
    FailWithErrno(static_cast<int>(::GetLastError()));
    return Replaced::Failed;
  }
  // A move would part the file from its other names.
  if (information.nNumberOfLinks > 1) return Replaced::NoNewFile;
  const std::wstring path = Widen(name_);
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < kTemporaryNameTries && file == INVALID_HANDLE_VALUE; ++tries) {
    temporary = FolderOf(path) + kTemporaryPrefix + RandomSuffix();
    file = ::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         information.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED),
                         nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A folder that takes no new file: the bytes go in place.
    if (error == ERROR_ACCESS_DENIED) return Replaced::NoNewFile;
    FailWithErrno(static_cast<int>(error));
    return Replaced::Failed;
  }
  const bool written = WriteAll(file, data, count) && ::FlushFileBuffers(file);
  const DWORD writeError = ::GetLastError();
  ::CloseHandle(file);
  if (!written) {
    ::DeleteFileW(temporary.c_str());
    FailWithErrno(static_cast<int>(writeError));
    return Replaced::Failed;
  }
  // The old file is let go for the move and the new one opened in its place.
  ::CloseHandle(old);
  fd_ = -1;
  const bool moved = ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  const DWORD moveError = ::GetLastError();
  if (!moved) ::DeleteFileW(temporary.c_str());
  HANDLE now = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (now == INVALID_HANDLE_VALUE) {
    FailWithErrno(static_cast<int>(::GetLastError()));
    // The object stays closed; Close reports the failure.
    fd_ = AsInt(::CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return Replaced::Failed;
  }
  fd_ = AsInt(now);
  if (!moved) {
    if (moveError == ERROR_ACCESS_DENIED) return Replaced::NoNewFile;
    FailWithErrno(static_cast<int>(moveError));
    return Replaced::Failed;
  }
  written_ = false;
  return Replaced::Done;
}

// Over the old bytes, which are never cut first: the file is grown to hold
// the new ones before any is written, so a full disk refuses the save with
// the old contents whole.
bool File::ReplaceInPlace(const std::uint8_t* data, std::size_t count) {
  HANDLE file = AsHandle(fd_);
  const std::int64_t length = Length();
  const std::int64_t wanted = static_cast<std::int64_t>(count);
  if (length >= 0 && wanted > length && (!SeekTo(file, wanted) || !::SetEndOfFile(file)))
    return FailWithErrno(static_cast<int>(::GetLastError()));
  if (!SeekTo(file, 0) || !WriteAll(file, data, count) || !SeekTo(file, wanted) || !::SetEndOfFile(file) ||
      !::FlushFileBuffers(file))
    return FailWithErrno(static_cast<int>(::GetLastError()));
  written_ = false;
  return true;
}

// NTFS journals a folder's names with the file: nothing to flush of its own.
bool File::SyncFolder() { return true; }

// A call the file is not open for is refused as the system refuses it; one
// on a file that is not open at all keeps the reason it is not.
bool File::Refuse() {
  if (fd_ >= 0) Fail(Kind::SystemError, ERROR_INVALID_HANDLE);
  return false;
}

bool File::FailWithErrno(int error) {
  failure_ = FailureOf(static_cast<DWORD>(error));
  return false;
}

void File::Release() {
  folder_ = -1;
  name_.clear();
  created_ = staged_ = written_ = writeFailed_ = false;
  buffer_.clear();
}

std::string RealPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (wide.empty()) return path;
  HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  const std::wstring final = FinalPath(file);
  ::CloseHandle(file);
  return final.empty() ? path : Narrow(final);
}

// Nothing to do: what a Windows program opens gets a handle of its own,
// never the number of a standard stream it was started without.
void OpenMissingStandardStreams() {}

}  // namespace os
