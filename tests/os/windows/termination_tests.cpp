// Told to end, in Windows' words: each cause under the signal number its
// exit code says and named in the run's last line by the key, the window
// or the session's end; the console's own events as its handler notes
// them; and a wait for the standard input that ends on them, not only
// before and after its read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "os/standard_input.h"
#include "os/termination.h"
#include "os/windows/console_events.h"

namespace {

// Each test starts and ends with nothing pending.
class WindowsTerminationTest : public ::testing::Test {
 protected:
  WindowsTerminationTest() { os::ForgetTermination(); }
  ~WindowsTerminationTest() override { os::ForgetTermination(); }
};

struct Cause {
  const char* what;
  std::function<void()> tell;
  int exitCode;
  const char* words;
};

// Every way a Windows process is told to end that the program can be
// handed here: the C runtime's signals for the console's keys, the
// console's events, the window system's word of the session's end.
const Cause kCauses[] = {
    {"Ctrl+C", [] { std::raise(SIGINT); }, 130, "остановлено: Ctrl+C"},
    {"Ctrl+Break", [] { std::raise(SIGBREAK); }, 130, "остановлено: Ctrl+Break"},
    {"the console closed", [] { os::NoteConsoleEvent(CTRL_CLOSE_EVENT); }, 129,
     "остановлено: закрыто окно консоли"},
    {"a log-off", [] { os::NoteConsoleEvent(CTRL_LOGOFF_EVENT); }, 143,
     "остановлено: завершение сеанса Windows"},
    {"a shut-down", [] { os::NoteConsoleEvent(CTRL_SHUTDOWN_EVENT); }, 143,
     "остановлено: завершение сеанса Windows"},
    {"the session's end", [] { os::NoteSessionEnd(); }, 143, "остановлено: завершение сеанса Windows"},
};

TEST_F(WindowsTerminationTest, EachCauseHasItsExitCodeAndItsWordsTheFirstOneStays) {
  os::InstallTerminationHandlers();
  for (const Cause& cause : kCauses) {
    SCOPED_TRACE(cause.what);
    EXPECT_EQ(os::PendingTerminationWords(), "");
    cause.tell();
    EXPECT_EQ(os::TerminationExitCode(), cause.exitCode);
    EXPECT_EQ(os::PendingTerminationWords(), cause.words);
    // A later one changes neither.
    os::NoteConsoleEvent(cause.exitCode == 129 ? CTRL_LOGOFF_EVENT : CTRL_CLOSE_EVENT);
    EXPECT_EQ(os::TerminationExitCode(), cause.exitCode);
    EXPECT_EQ(os::PendingTerminationWords(), cause.words);
    os::ForgetTermination();
  }
}

// Ctrl+C and Ctrl+Break reach the console handler first; it leaves them to
// the C runtime's handler, which raises them as signals.
TEST_F(WindowsTerminationTest, TheConsoleHandlerLeavesTheKeysToTheCRuntime) {
  os::InstallTerminationHandlers();
  for (unsigned long event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    SCOPED_TRACE(event);
    EXPECT_FALSE(os::NoteConsoleEvent(event));
    EXPECT_EQ(os::PendingTermination(), 0);
  }
  EXPECT_TRUE(os::NoteConsoleEvent(CTRL_CLOSE_EVENT));
}

// The standard input, for the test's length: the reading end of a pipe of
// its own, whose writer the test holds.
class PipeAsStandardInput {
 public:
  PipeAsStandardInput() {
    HANDLE reading = nullptr;
    if (!::CreatePipe(&reading, &writing_, nullptr, 0)) return;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(reading), _O_RDONLY | _O_BINARY);
    saved_ = ::_dup(0);
    if (fd < 0 || ::_dup2(fd, 0) != 0) return;
    ::_close(fd);
    ready_ = true;
  }
  ~PipeAsStandardInput() {
    CloseWriter();
    if (saved_ >= 0) {
      ::_dup2(saved_, 0);
      ::_close(saved_);
    }
  }
  PipeAsStandardInput(const PipeAsStandardInput&) = delete;
  PipeAsStandardInput& operator=(const PipeAsStandardInput&) = delete;

  bool Ready() const { return ready_; }
  bool Write(const std::string& bytes) {
    DWORD put = 0;
    return ::WriteFile(writing_, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  }
  void CloseWriter() {
    if (writing_) ::CloseHandle(writing_);
    writing_ = nullptr;
  }

 private:
  HANDLE writing_ = nullptr;
  int saved_ = -1;
  bool ready_ = false;
};

// A pipe whose writer keeps it open and silent: the wait for its bytes ends
// when another thread tells the process to end (as the console's handler
// and the window system do), without a byte or the writer's end.
TEST_F(WindowsTerminationTest, AWaitOnASilentPipeEndsWhenTheProcessIsToldToEnd) {
  os::InstallTerminationHandlers();
  for (const Cause& cause : kCauses) {
    SCOPED_TRACE(cause.what);
    PipeAsStandardInput pipe;
    ASSERT_TRUE(pipe.Ready());
    // Bytes and the pipe's end come first, as they would from a writer.
    ASSERT_TRUE(pipe.Write("ab"));
    char bytes[8] = {};
    ASSERT_EQ(os::ReadStandardInput(bytes, sizeof bytes), 2);
    EXPECT_EQ(std::string(bytes, 2), "ab");

    HANDLE returned = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(returned, nullptr);
    bool outlasted = false;
    std::thread teller([&] {
      // Once the reader is (most likely) in its wait; told earlier, the
      // read must end all the same.
      ::Sleep(50);
      cause.tell();
      // A wait that outlasts the word is ended by the writer's end, and
      // the test says so.
      if (::WaitForSingleObject(returned, 20000) != WAIT_OBJECT_0) {
        outlasted = true;
        pipe.CloseWriter();
      }
    });
    const std::int64_t got = os::ReadStandardInput(bytes, sizeof bytes);
    ::SetEvent(returned);
    teller.join();
    ::CloseHandle(returned);
    EXPECT_FALSE(outlasted) << "the wait went on until the pipe ended";
    EXPECT_EQ(got, -1);
    EXPECT_EQ(os::TerminationExitCode(), cause.exitCode);
    // Whatever comes afterwards is not taken.
    ASSERT_TRUE(pipe.Write("cd"));
    EXPECT_EQ(os::ReadStandardInput(bytes, sizeof bytes), -1);
    os::ForgetTermination();
  }
}

// Without a word to end, a pipe's bytes are read as they come and its
// writer's end is the input's end. Read two at a time, most reads find
// their bytes waiting: a read's thread may end before the read goes on.
TEST_F(WindowsTerminationTest, APipesBytesAndItsEndAreReadAsTheyCome) {
  os::InstallTerminationHandlers();
  PipeAsStandardInput pipe;
  ASSERT_TRUE(pipe.Ready());
  std::string sent;
  for (int i = 0; i < 1000; ++i) sent += char('a' + i % 26);
  std::thread writer([&pipe, &sent] {
    pipe.Write(sent);
    pipe.CloseWriter();
  });
  std::string taken;
  char bytes[2];
  std::int64_t got = 0;
  while ((got = os::ReadStandardInput(bytes, sizeof bytes)) > 0) taken.append(bytes, std::size_t(got));
  writer.join();
  EXPECT_EQ(got, 0);
  EXPECT_EQ(taken, sent);
}

}  // namespace
