// The termination signals noted, not acted on: the first signal is kept,
// the wake-up input becomes readable, and the waits without a window
// system end on it; the file replacement that a read's output goes through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "os/file_replacement.h"
#include "os/termination.h"
#include "os/wait.h"
#include "tests/support/fresh_state.h"
#include "tests/support/temp_dir.h"

namespace {

using TerminationTest = testsupport::FreshStateTest;

// A round leaves the next one a clean start: the checks at the top of the loop fail if
// ForgetTermination kept either the number or the readable input of the round before.
TEST_F(TerminationTest, EachSignalIsNotedAndWakesTheWaitsTheFirstOneStays) {
  os::InstallTerminationHandlers();
  const os::InputToWatch input = os::TerminationInput();
  ASSERT_TRUE(input.IsSet());
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(os::PendingTermination(), 0);
    // A time-out of 0 only polls, so nothing here can hang on an input that is not readable.
    EXPECT_FALSE(os::WaitForInput({&input, 1}, 0));
    ASSERT_EQ(std::raise(signal), 0);  // the process goes on
    EXPECT_EQ(os::PendingTermination(), signal);
    // The shell's convention for a process ended by a signal: SIGTERM (15) gives 143, SIGINT (2)
    // 130, SIGHUP (1) 129.
    EXPECT_EQ(os::TerminationExitCode(), 128 + signal);
    EXPECT_TRUE(os::WaitForInput({&input, 1}, 1000));
    // The second signal must differ from the first, or the check below could not tell which was
    // kept.
    std::raise(signal == SIGTERM ? SIGINT : SIGTERM);
    EXPECT_EQ(os::PendingTermination(), signal) << "a later signal replaced the first";
    os::ForgetTermination();
  }
  // Covers the last round's ForgetTermination, which no further round checks.
  EXPECT_FALSE(os::WaitForInput({&input, 1}, 0));
}

TEST(WaitForInput, EndsOnInputPassesOverUnsetInputsAndTimesOut) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The unset input stands first, so a wait that stopped at it would miss the pipe behind it.
  const os::InputToWatch inputs[] = {{}, {.handle = fds[0]}};
  EXPECT_FALSE(os::WaitForInput(inputs, 5));
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(os::WaitForInput(inputs, 1000));
  // The byte is still unread in the pipe, but with no set input the wait can only run out its
  // time.
  const os::InputToWatch none[] = {{}};
  EXPECT_FALSE(os::WaitForInput(none, 5));
  ::close(fds[0]);
  ::close(fds[1]);
}

// A file that cannot be opened gives "" too, the same as an empty one.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::size_t Entries(const std::filesystem::path& folder) {
  return std::distance(std::filesystem::directory_iterator(folder), {});
}

TEST(FileReplacement, CommitReplacesWholeKeepsTheModeAndFollowsALink) {
  testsupport::TempWorkingDir dir;
  // The old text is longer than the new, so writing over it without truncating would leave a tail
  // behind.
  const auto target = dir.Path() / "image.bin";
  { std::ofstream(target) << "old, and longer than the new"; }
  ::chmod(target.c_str(), 0640);
  // The link's relative target is resolved against the link's own folder, not the working
  // directory.
  std::filesystem::create_symlink("image.bin", dir.Path() / "link.bin");
  {
    os::FileReplacement replacement((dir.Path() / "link.bin").string());
    ASSERT_TRUE(replacement.IsReady());
    EXPECT_EQ(Contents(target), "old, and longer than the new") << "changed before Commit";
    ASSERT_TRUE(replacement.Commit("new", 3));
  }
  EXPECT_EQ(Contents(target), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.bin"));
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  // The mask drops the file type bits: 0100640 becomes 0640.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  // The two are image.bin and link.bin, counted after the replacement's destructor has run.
  EXPECT_EQ(Entries(dir.Path()), 2u) << "a temporary file was left";
}

TEST(FileReplacement, DroppedWithoutCommitLeavesEverythingAsItWas) {
  testsupport::TempWorkingDir dir;
  const auto target = dir.Path() / "image.bin";
  { std::ofstream(target) << "old"; }
  {
    os::FileReplacement replacement(target.string());
    ASSERT_TRUE(replacement.IsReady());
    // Until Commit or the destructor, a second file lies beside the target.
    EXPECT_EQ(Entries(dir.Path()), 2u);
  }
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Entries(dir.Path()), 1u);
  {
    // A target that does not exist yet is accepted, and dropping the replacement must not create
    // it.
    os::FileReplacement fresh((dir.Path() / "new.bin").string());
    ASSERT_TRUE(fresh.IsReady());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new.bin"));
  EXPECT_EQ(Entries(dir.Path()), 1u);
}

TEST(FileReplacement, WhatIsNoFileInAFolderIsRefused) {
  testsupport::TempWorkingDir dir;
  { std::ofstream(dir.Path() / "plain") << "x"; }
  // In turn: a parent that is a plain file, a device instead of a regular file, and a folder that
  // does not exist.
  for (const std::string& path : {(dir.Path() / "plain" / "image.bin").string(), std::string("/dev/null"),
                                  (dir.Path() / "missing" / "image.bin").string()}) {
    SCOPED_TRACE(path);
    os::FileReplacement replacement(path);
    EXPECT_FALSE(replacement.IsReady());
    EXPECT_FALSE(replacement.Commit("new", 3));
  }
  EXPECT_EQ(Contents(dir.Path() / "plain"), "x");
}

}  // namespace
