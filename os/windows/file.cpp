#include "os/native_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "os/windows/wide_text.h"

namespace os {

namespace {

using Kind = FileFailure::Kind;

constexpr const wchar_t* kTemporaryPrefix = L".zarmek-";
constexpr int kTemporaryNameTries = 100;

bool Writes(File::Mode mode) { return mode != File::Mode::Read; }

// The failure of a Win32 error code (GetLastError's).
FileFailure FailureOfWin32Error(DWORD error) {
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

bool WriteAllTo(HANDLE file, const std::uint8_t* data, std::size_t count) {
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

// An open file on a disk, with its whole path: where a replacement goes and
// takes the name.
class Win32File : public NativeFile {
 public:
  Win32File(HANDLE file, std::wstring path) : file_(file), path_(std::move(path)) {}
  ~Win32File() override {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::int64_t Length() const override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file_, &size)) return -1;
    return size.QuadPart;
  }

  std::int64_t ReadSome(void* buffer, std::size_t count, FileFailure* failure) override {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
    DWORD got = 0;
    if (::ReadFile(file_, buffer, chunk, &got, nullptr)) return got;
    return Failed(failure, ::GetLastError());
  }

  bool WriteAll(const std::uint8_t* data, std::size_t count, FileFailure* failure) override {
    return WriteAllTo(file_, data, count) || Failed(failure, ::GetLastError());
  }

  bool Sync(FileFailure* failure) override {
    return ::FlushFileBuffers(file_) || Failed(failure, ::GetLastError());
  }

  // NTFS journals a folder's names with the file: nothing to flush of its own.
  bool SyncFolder(FileFailure*) override { return true; }

  // The new bytes in a file of their own beside the old one, on the disk,
  // then one move over the old name: at every moment the name holds the old
  // file or the new.
  Replaced ReplaceByNewFile(const std::uint8_t* data, std::size_t count, FileFailure* failure) override {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file_, &information)) {
      Failed(failure, ::GetLastError());
      return Replaced::Failed;
    }
    // A move would part the file from its other names.
    if (information.nNumberOfLinks > 1) return Replaced::NoNewFile;
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < kTemporaryNameTries && file == INVALID_HANDLE_VALUE; ++tries) {
      temporary = FolderOf(path_) + kTemporaryPrefix + RandomSuffix();
      file = ::CreateFileW(
          temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
          information.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED),
          nullptr);
      if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      // A folder that takes no new file: the bytes go in place.
      if (error == ERROR_ACCESS_DENIED) return Replaced::NoNewFile;
      Failed(failure, error);
      return Replaced::Failed;
    }
    const bool written = WriteAllTo(file, data, count) && ::FlushFileBuffers(file);
    const DWORD writeError = ::GetLastError();
    ::CloseHandle(file);
    if (!written) {
      ::DeleteFileW(temporary.c_str());
      Failed(failure, writeError);
      return Replaced::Failed;
    }
    // The old file is let go for the move and the new one opened in its place.
    ::CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    const bool moved =
        ::MoveFileExW(temporary.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const DWORD moveError = ::GetLastError();
    if (!moved) ::DeleteFileW(temporary.c_str());
    HANDLE now =
        ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (now == INVALID_HANDLE_VALUE) {
      Failed(failure, ::GetLastError());
      // The object stays closed; Close reports the failure.
      file_ = ::CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      return Replaced::Failed;
    }
    file_ = now;
    if (!moved) {
      if (moveError == ERROR_ACCESS_DENIED) return Replaced::NoNewFile;
      Failed(failure, moveError);
      return Replaced::Failed;
    }
    return Replaced::Done;
  }

  // Over the old bytes, which are never cut first: the file is grown to
  // hold the new ones before any is written, so a full disk refuses the
  // save with the old contents whole.
  bool ReplaceInPlace(const std::uint8_t* data, std::size_t count, FileFailure* failure) override {
    const std::int64_t length = Length();
    const std::int64_t wanted = static_cast<std::int64_t>(count);
    if (length >= 0 && wanted > length && (!SeekTo(file_, wanted) || !::SetEndOfFile(file_)))
      return Failed(failure, ::GetLastError());
    if (!SeekTo(file_, 0) || !WriteAllTo(file_, data, count) || !SeekTo(file_, wanted) ||
        !::SetEndOfFile(file_) || !::FlushFileBuffers(file_))
      return Failed(failure, ::GetLastError());
    return true;
  }

  bool Close(bool removeName, FileFailure* failure) override {
    const bool closed =
        ::CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE)) || Failed(failure, ::GetLastError());
    if (removeName) ::DeleteFileW(path_.c_str());
    return closed;
  }

 private:
  static bool Failed(FileFailure* failure, DWORD error) {
    *failure = FailureOfWin32Error(error);
    return false;
  }

  HANDLE file_;
  std::wstring path_;
};

}  // namespace

std::unique_ptr<NativeFile> OpenNativeFile(const std::string& path, File::Mode mode, bool* created,
                                           FileFailure* failure) {
  auto refuse = [failure](FileFailure why) -> std::unique_ptr<NativeFile> {
    *failure = why;
    return nullptr;
  };
  const std::wstring wide = Widen(path);
  if (wide.empty()) return refuse({Kind::SystemError, ERROR_FILE_NOT_FOUND});
  // A name that is no file for this mode is refused before it is opened:
  // opening a device already does something (a serial line raises DTR).
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DWORD error = ::GetLastError();
    if (mode != File::Mode::Create || (error != ERROR_FILE_NOT_FOUND))
      return refuse(FailureOfWin32Error(error));
  } else {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refuse({Kind::NotRegularFile, 0});
    // The read-only attribute binds every user, administrators included.
    if (Writes(mode) && (attributes & FILE_ATTRIBUTE_READONLY)) return refuse({Kind::ReadOnlyByMode, 0});
  }

  const DWORD access = Writes(mode) ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE file = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              exists ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A link whose target is missing: a new file would be made wherever it points.
    if (exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && error == ERROR_FILE_NOT_FOUND)
      return refuse({Kind::RefusedLink, static_cast<int>(error)});
    return refuse(FailureOfWin32Error(error));
  }
  // Only files on a disk: a device, a pipe or a console is refused.
  bool admitted = ::GetFileType(file) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION information{};
  if (admitted && ::GetFileInformationByHandle(file, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    admitted = false;
  if (!admitted) {
    ::CloseHandle(file);
    if (!exists) ::DeleteFileW(wide.c_str());
    return refuse({Kind::NotRegularFile, 0});
  }
  *created = !exists;
  return std::make_unique<Win32File>(file, wide);
}

FileFailure NotOpenForThisCall() { return {Kind::SystemError, ERROR_INVALID_HANDLE}; }

std::string RealPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (wide.empty()) return path;
  HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  const std::wstring final = FinalPath(file);
  ::CloseHandle(file);
  return final.empty() ? path : Narrow(final);
}

// Nothing to do: what a Windows program opens gets a handle of its own,
// never the number of a standard stream it was started without.
void OpenMissingStandardStreams() {}

}  // namespace os
