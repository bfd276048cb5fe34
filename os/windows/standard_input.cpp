#include "os/standard_input.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "os/termination.h"

namespace os {
namespace {

// A console read that Ctrl+C cuts short may come back before the handler,
// which runs on a thread of its own, has noted it (an empty read that is
// the input's end, Ctrl+Z, waits as long before it counts as one).
constexpr DWORD kConsoleHandlerMilliseconds = 500;
// The most a read on its own thread asks for: a read may always give less.
constexpr DWORD kMostOnAThread = 64 * 1024;

// One read of the standard input, made on a thread of its own: a read of
// an anonymous pipe or a console has nothing to wait on beside the
// termination event (no overlapped reads, and Wine's pipes from a Unix
// shell cannot even be looked into). Told to end, the caller leaves the
// read to the process's end; it owns what it reads into.
struct ThreadRead {
  HANDLE input = nullptr;
  HANDLE done = nullptr;  // manual-reset: signalled when the read returned
  std::vector<std::uint8_t> bytes;
  DWORD got = 0;
  DWORD error = ERROR_SUCCESS;
  ~ThreadRead() {
    if (done) ::CloseHandle(done);
  }
};

// The read thread's own start: it holds a share of the read until the
// read returns. A thread of the system's own, its handle closed at once:
// under this toolchain's threads library a detached std::thread that ends
// at once, as a read of bytes already waiting does, now and then never
// ran or ran without its state.
DWORD WINAPI ReadOnItsThread(void* parameter) {
  const std::unique_ptr<std::shared_ptr<ThreadRead>> share(
      static_cast<std::shared_ptr<ThreadRead>*>(parameter));
  ThreadRead& read = **share;
  if (!::ReadFile(read.input, read.bytes.data(), static_cast<DWORD>(read.bytes.size()), &read.got, nullptr))
    read.error = ::GetLastError();
  ::SetEvent(read.done);
  return 0;
}

bool StartRead(const std::shared_ptr<ThreadRead>& read) {
  auto share = std::make_unique<std::shared_ptr<ThreadRead>>(read);
  const HANDLE thread = ::CreateThread(nullptr, 0, ReadOnItsThread, share.get(), 0, nullptr);
  if (!thread) return false;
  share.release();  // the thread's from its start: it may have ended already
  ::CloseHandle(thread);
  return true;
}

std::int64_t ReadResult(bool read, DWORD got, DWORD error) {
  if (read) return got;
  // The writer has gone: the input's end.
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

std::int64_t ReadNow(HANDLE input, void* buffer, DWORD count) {
  DWORD got = 0;
  const bool read = ::ReadFile(input, buffer, count, &got, nullptr) != 0;
  return ReadResult(read, got, read ? ERROR_SUCCESS : ::GetLastError());
}

// The input is one whose read may wait without end: a pipe, a console, a
// device. Files on a disk answer at once.
bool MayWait(HANDLE input) { return ::GetFileType(input) != FILE_TYPE_DISK; }

bool IsConsole(HANDLE input) {
  DWORD mode = 0;
  return ::GetConsoleMode(input, &mode) != 0;
}

}  // namespace

std::int64_t ReadStandardInput(void* buffer, std::size_t count) {
  if (PendingTermination()) return -1;
  const HANDLE input = reinterpret_cast<HANDLE>(::_get_osfhandle(0));
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return -1;
  const DWORD most = count > INT_MAX ? INT_MAX : static_cast<DWORD>(count);
  const InputToWatch watch = TerminationInput();
  if (!watch.IsSet() || !MayWait(input)) return PendingTermination() ? -1 : ReadNow(input, buffer, most);
  const HANDLE termination = reinterpret_cast<HANDLE>(watch.handle);

  auto read = std::make_shared<ThreadRead>();
  read->input = input;
  read->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  read->bytes.resize(std::min(most, kMostOnAThread));
  if (!read->done) return ReadNow(input, buffer, most);
  if (!StartRead(read)) return ReadNow(input, buffer, most);
  const HANDLE watched[] = {termination, read->done};
  ::WaitForMultipleObjects(2, watched, FALSE, INFINITE);
  if (PendingTermination()) return -1;
  if (read->got == 0 && IsConsole(input)) ::WaitForSingleObject(termination, kConsoleHandlerMilliseconds);
  if (PendingTermination()) return -1;
  std::memcpy(buffer, read->bytes.data(), read->got);
  return ReadResult(read->error == ERROR_SUCCESS, read->got, read->error);
}

}  // namespace os
