// A save cut at each of its steps: before every call by which it changes
// the disk, a stop (SIGKILL, which nothing holds back, or SIGTERM's default
// end, which the calls that belong together hold back) ends the process.
// Each time the file holds its old bytes or the new ones whole, a new name
// is absent or full, and no other name is left in the folder, but for the
// few cuts that only a kill can make and the system cannot make safe.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/posix/file_steps.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using os::File;
namespace steps = os::file_steps;

constexpr std::size_t kImageSize = 2048;

using testsupport::Names;
using testsupport::Pattern;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// What the hook does in this process: the steps it has seen, the one it
// stops at (-1: none), with which signal, and whether unnamed files are
// refused as a file system without them refuses them.
std::vector<std::string> seen;
int stopAt = -1;
int stopWith = SIGKILL;
bool noUnnamedFiles = false;

int Hook(const char* step) {
  if (noUnnamedFiles && std::strcmp(step, steps::kMakeUnnamed) == 0) return EOPNOTSUPP;
  if (static_cast<int>(seen.size()) == stopAt) ::raise(stopWith);
  seen.emplace_back(step);
  return 0;
}

// A save as the image files make one: the bytes, then the close that
// removes a new name it could not fill.
bool Save(const std::string& path, const std::string& bytes) {
  File file(path, File::Mode::Create);
  bool done = file.IsOpen() && file.Write(bytes.data(), bytes.size());
  return file.CloseOrRemoveCreated() && done;
}

struct Way {
  const char* what;
  std::string old;      // the file's bytes before the save; none: a new name
  bool secondName;      // the file has a second hard link, so the save goes in place
  bool withoutUnnamed;  // the file system has no unnamed files
  // A stop before these steps leaves a temporary name: any stop (the
  // named temporary of a system without unnamed files is written and
  // flushed before it is renamed), or only a kill.
  std::set<std::string> leftAfterStop;
  std::set<std::string> leftAfterKill;
  std::set<std::string> mixedAfterKill;  // a kill before these steps leaves a mixed file
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.what; }

class SaveSteps : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc: a nameless file cannot be named";
  }
  void Prepare() {
    for (const std::string& name : Names(folder_.Path())) fs::remove(folder_.File(name));
    const Way& way = GetParam();
    if (way.old.empty()) return;
    WriteBytes(Path(), way.old);
    if (way.secondName) fs::create_hard_link(Path(), folder_.File("second name"));
  }
  std::set<std::string> Expected() const {
    std::set<std::string> names;
    if (!GetParam().old.empty()) names.insert("rom.bin");
    if (GetParam().secondName) names.insert("second name");
    return names;
  }
  std::string Path() const { return folder_.File("rom.bin"); }
  testsupport::TempWorkingDir folder_;
};

TEST_P(SaveSteps, EachCutLeavesTheOldBytesOrTheNewAndNoOtherName) {
  const Way& way = GetParam();
  const std::string image = Pattern(kImageSize, 5);
  noUnnamedFiles = way.withoutUnnamed;
  steps::SetHook(Hook);
  Prepare();
  seen.clear();
  stopAt = -1;
  ASSERT_TRUE(Save(Path(), image));
  const std::vector<std::string> all = seen;
  steps::SetHook(nullptr);
  ASSERT_EQ(ReadBytes(Path()), image);
  ASSERT_FALSE(all.empty());

  for (int signal : {SIGKILL, SIGTERM}) {
    for (int step = 0; step < static_cast<int>(all.size()); ++step) {
      SCOPED_TRACE(std::string(way.what) + ", " + ::strsignal(signal) + " before step " +
                   std::to_string(step) + " (" + all[step] + ")");
      Prepare();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::signal(SIGTERM, SIG_DFL);
        seen.clear();
        stopAt = step;
        stopWith = signal;
        steps::SetHook(Hook);
        Save(Path(), image);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the save went to its end";
      EXPECT_EQ(WTERMSIG(status), signal);

      const bool killed = signal == SIGKILL;
      std::set<std::string> names = Names(folder_.Path());
      std::set<std::string> others;
      for (const std::string& name : names) {
        if (name != "rom.bin" && name != "second name") others.insert(name);
      }
      if (way.leftAfterStop.count(all[step]) || (killed && way.leftAfterKill.count(all[step]))) {
        EXPECT_LE(others.size(), 1u);
      } else {
        EXPECT_TRUE(others.empty()) << *others.begin() << " is left";
      }
      if (!fs::exists(Path())) {
        EXPECT_TRUE(way.old.empty()) << "the file is gone";
        continue;
      }
      const std::string now = ReadBytes(Path());
      if (killed && way.mixedAfterKill.count(all[step])) continue;
      EXPECT_TRUE(now == image || (!way.old.empty() && now == way.old))
          << now.size() << " bytes of neither the old file nor the new";
    }
  }
}

const std::string kLonger = Pattern(5000, 1);

INSTANTIATE_TEST_SUITE_P(
    EveryWay, SaveSteps,
    ::testing::Values(Way{"a new name", "", false, false, {}, {}, {}},
                      Way{"a new name without unnamed files",
                          "",
                          false,
                          true,
                          {steps::kWrite, steps::kSync},
                          {steps::kLink, steps::kUnlink},
                          {}},
                      Way{"over a file", Pattern(100, 2), false, false, {}, {steps::kRename}, {}},
                      Way{"over a file without unnamed files",
                          Pattern(100, 2),
                          false,
                          true,
                          {steps::kWrite, steps::kAttributes, steps::kSync},
                          {steps::kRename},
                          {}},
                      Way{"in place, over a shorter file", Pattern(100, 2), true, false, {}, {}, {}},
                      Way{"in place, over a file as long", Pattern(kImageSize, 3), true, false, {}, {}, {}},
                      // The one cut no system call makes safe: written, not yet cut.
                      Way{"in place, over a longer file", kLonger, true, false, {}, {}, {steps::kTruncate}},
                      Way{"in place, over a longer file that begins with the new bytes",
                          Pattern(kImageSize, 5) + kLonger,
                          true,
                          false,
                          {},
                          {},
                          {}}),
    [](const ::testing::TestParamInfo<Way>& way) {
      std::string name;
      for (char c : std::string(way.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
