// The termination signals noted, not acted on: the first signal is kept,
// named by its number in the run's last line, the wake-up input becomes
// readable, and the waits without a window system end on it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "os/termination.h"
#include "os/wait.h"
#include "tests/support/fresh_state.h"

namespace {

using TerminationTest = testsupport::FreshStateTest;

TEST_F(TerminationTest, EachSignalIsNotedAndWakesTheWaitsTheFirstOneStays) {
  os::InstallTerminationHandlers();
  const os::InputToWatch input = os::TerminationInput();
  ASSERT_TRUE(input.IsSet());
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(os::PendingTermination(), 0);
    EXPECT_EQ(os::PendingTerminationWords(), "");
    EXPECT_FALSE(os::WaitForInput({&input, 1}, 0));
    ASSERT_EQ(std::raise(signal), 0);  // the process goes on
    EXPECT_EQ(os::PendingTermination(), signal);
    EXPECT_EQ(os::TerminationExitCode(), 128 + signal);
    // The run's last line names the signal by its number.
    EXPECT_EQ(os::PendingTerminationWords(), "остановлено по сигналу " + std::to_string(signal));
    EXPECT_TRUE(os::WaitForInput({&input, 1}, 1000));
    std::raise(signal == SIGTERM ? SIGINT : SIGTERM);
    EXPECT_EQ(os::PendingTermination(), signal) << "a later signal replaced the first";
    os::ForgetTermination();
  }
  EXPECT_FALSE(os::WaitForInput({&input, 1}, 0));
}

// The causes a help text names: each is a signal the handlers take, under
// its own name, and ends the program with the exit code named beside it.
TEST_F(TerminationTest, EachNamedCauseIsASignalTakenWithItsExitCode) {
  os::InstallTerminationHandlers();
  ASSERT_EQ(os::TerminationCauses().size(), 3u);
  for (const os::TerminationCause& cause : os::TerminationCauses()) {
    SCOPED_TRACE(cause.words);
    const int signal = cause.exitCode - 128;
    EXPECT_EQ(std::string(cause.words).rfind(std::string("SIG") + ::sigabbrev_np(signal), 0), 0u);
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(os::TerminationExitCode(), cause.exitCode);
    os::ForgetTermination();
  }
}

// Started with one of the signals ignored (nohup, `cmd &` in a script), the
// process installs its handlers in a child of the test: that signal stays
// ignored and ends nothing, the other two are taken as before.
TEST(TerminationHandlers, ASignalIgnoredAtStartStaysIgnored) {
  for (int ignored : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(ignored);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit codes: 0 all held, 1 the disposition changed, 2 the ignored
      // signal was noted, 3 another signal was not taken.
      for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
      ::signal(ignored, SIG_IGN);
      os::InstallTerminationHandlers();
      struct sigaction now {};
      ::sigaction(ignored, nullptr, &now);
      if (now.sa_handler != SIG_IGN) ::_exit(1);
      std::raise(ignored);
      if (os::PendingTermination() != 0) ::_exit(2);
      const int other = ignored == SIGTERM ? SIGINT : SIGTERM;
      std::raise(other);
      ::_exit(os::PendingTermination() == other ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1 the handler replaced the ignoring, 2 the ignored signal was noted, 3 "
           "another signal was not taken";
  }
}

TEST(WaitForInput, EndsOnInputPassesOverUnsetInputsAndTimesOut) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const os::InputToWatch inputs[] = {{}, {.handle = fds[0]}};
  EXPECT_FALSE(os::WaitForInput(inputs, 5));
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(os::WaitForInput(inputs, 1000));
  const os::InputToWatch none[] = {{}};
  EXPECT_FALSE(os::WaitForInput(none, 5));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
