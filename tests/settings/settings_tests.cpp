// LoadSettings and SaveSettings over "ParameterKEMZAR.inf" in a fresh
// working folder per test: the files they create, the rewrite's forms, the
// lookup of NTEXT / NTEXT1, files and folders that refuse writing, and names
// that are no regular file or files too large to be settings.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "settings/settings.h"
#include "settings/title_caption.h"
#include "tests/settings/file_helpers.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/planted_links.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"

namespace {

using settingstest::Lock;

constexpr const char* kFile = "ParameterKEMZAR.inf";
constexpr const char* kCreatedWithYes = "; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = yes\r\n";
constexpr const char* kCreatedWithNo = "; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = no\r\n";
// What a save of "yes" appends to a file without an NTEXT group.
constexpr const char* kAppended = "[NTEXT]\r\nNTEXT1 = yes\r\n";

class SettingsTest : public ::testing::Test {
 protected:
  testsupport::TempWorkingDir folder_;
};

TEST_F(SettingsTest, LoadWithoutFileCreatesTheDefaultFile) {
  EXPECT_EQ(settings::LoadSettings(), "yes");
  std::string bytes = settingstest::ReadBytes(kFile);
  EXPECT_EQ(bytes.size(), 33u);
  EXPECT_EQ(bytes, kCreatedWithYes);
}

TEST_F(SettingsTest, SaveWithoutFileCreatesItWithTheCaption) {
  settings::SaveSettings("no");
  std::string bytes = settingstest::ReadBytes(kFile);
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes, kCreatedWithNo);

  std::remove(kFile);
  settings::SaveSettings("yes");
  EXPECT_EQ(settingstest::ReadBytes(kFile), kCreatedWithYes);
}

TEST_F(SettingsTest, SavedFileLoadsBack) {
  for (const char* caption : {"no", "yes"}) {
    settings::SaveSettings(caption);
    EXPECT_EQ(settings::LoadSettings(), caption);
  }
}

// A save rewrites every kept line in its one written form.
TEST_F(SettingsTest, SaveNormalisesEveryLine) {
  struct Case {
    const char* what;
    std::string file;
    std::string rewritten;
  };
  using namespace std::string_literals;
  const std::string kept = "; c\r\n[A]\r\nk = v\r\n"s + kAppended;
  const Case cases[] = {
      {"LF line ends", "; c\n[A]\nk=v\n", kept},
      {"CR line ends", "; c\r[A]\rk=v\r", kept},
      {"runs of CR and LF are one line end", "\r\n\r\n; c\r\n\n\n\r\r[A]\n\r\r\nk=v\r\n\r\n", kept},
      {"blank lines vanish", "  \r\n; c\r\n\t\r\n \t \r\n[A]\r\nk=v\r\n", kept},
      {"leading blanks and tabs vanish", "  ; c\r\n\t[A]\r\n \t k=v\r\n", kept},
      {"text after ] vanishes", "[A] ; note\r\n[B]]x\r\n", "[A]\r\n[B]\r\n"s + kAppended},
      {"missing ] is added", "[A\r\n[ B \r\n", "[A]\r\n[ B ]\r\n"s + kAppended},
      {"blanks inside [ ] belong to the group name", "[ NTEXT ]\r\nNTEXT1 = no\r\n",
       "[ NTEXT ]\r\nNTEXT1 = no\r\n"s + kAppended},
      {"one blank each side of =", "a=1\r\nb \t= \t2\r\nc   =3\r\n",
       "a = 1\r\nb = 2\r\nc = 3\r\n"s + kAppended},
      {"a line without = gains it", "flag\r\nflag two \t\r\n", "flag = \r\nflag two = \r\n"s + kAppended},
      {"only the first = splits", "k==v\r\nurl = a=b ; c\r\n", "k = =v\r\nurl = a=b ; c\r\n"s + kAppended},
      {"a line starting with = has an empty name", "= v\r\n", " = v\r\n"s + kAppended},
      {"a comment gains one blank or keeps its text", ";c\r\n;  two\r\n;\r\n;\t tab\r\n",
       "; c\r\n;  two\r\n; \r\n; \t tab\r\n"s + kAppended},
      {"trailing blanks of values and comments stay", "k = v  \t\r\n; c \t\r\n",
       "k = v  \t\r\n; c \t\r\n"s + kAppended},
      {"UTF-8 signature is written with a line end", "\xEF\xBB\xBF[A]\r\nk=\xC3\xA9\r\n",
       "\xEF\xBB\xBF\r\n[A]\r\nk = \xC3\xA9\r\n"s + kAppended},
      {"signature alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF\r\n"s + kAppended},
      {"two bytes of a signature are text", "\xEF\xBB\r\n", "\xEF\xBB = \r\n"s + kAppended},
      {"signature after blanks is text", " \xEF\xBB\xBFk=v", "\xEF\xBB\xBFk = v\r\n"s + kAppended},
      {"zero bytes end lines", "k=v\0[A]\0\0\n;c\0d"s, "k = v\r\n[A]\r\n; c\r\nd = \r\n"s + kAppended},
      {"a zero byte splits a value", "k = a\0b\r\n"s, "k = a\r\nb = \r\n"s + kAppended},
      {"last line without line end", "[A]\r\nk=v", "[A]\r\nk = v\r\n"s + kAppended},
      {"last line of blanks adds nothing", "k=v\r\n  \t ", "k = v\r\n"s + kAppended},
      {"the written key takes the written form", "[NTEXT]\nNTEXT1=no  \n", "[NTEXT]\r\nNTEXT1 = yes\r\n"},
      {"a shorter rewrite cuts the old tail",
       std::string(300, '\n') + "[NTEXT]\r\n  NTEXT1      =   no\r\n" + std::string(300, '\n'),
       "[NTEXT]\r\nNTEXT1 = yes\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settingstest::WriteBytes(kFile, c.file);
    settings::SaveSettings("yes");
    EXPECT_EQ(settingstest::ReadBytes(kFile), c.rewritten);
  }
}

// Which NTEXT1 a load finds in an existing file, that the load leaves the
// file as it was, and what a save makes of it.
TEST_F(SettingsTest, LoadFindsAndSaveChangesTheFirstKeyOfTheFirstGroup) {
  struct Case {
    const char* what;
    std::string file;
    std::string loaded;
    std::string saved;  // TitleCaption for the save
    std::string rewritten;
  };
  const Case cases[] = {
      {"Yes in capitals is not yes", "[NTEXT]\r\nNTEXT1 = Yes\r\n", "Yes", "no",
       "[NTEXT]\r\nNTEXT1 = no\r\n"},
      {"small letters match; the key takes the written name", "; KEMZAR\r\n[ntext]\r\nntext1 = no\r\n", "no",
       "yes", "; KEMZAR\r\n[ntext]\r\nNTEXT1 = yes\r\n"},
      {"mixed letters match", "[nTeXt]\r\nNtExT1=no\r\n", "no", "yes", "[nTeXt]\r\nNTEXT1 = yes\r\n"},
      {"blanks and tabs around the value are not read", "[NTEXT]\r\nNTEXT1 \t=  yes \t \r\n", "yes", "no",
       "[NTEXT]\r\nNTEXT1 = no\r\n"},
      {"a key without = is empty", "[NTEXT]\r\nNTEXT1\r\n", "", "no", "[NTEXT]\r\nNTEXT1 = no\r\n"},
      {"existing empty file gets no comment", "", "yes", "no", "[NTEXT]\r\nNTEXT1 = no\r\n"},
      {"no NTEXT group: other NTEXT1 keys stay", "NTEXT1 = no\r\n[OTHER]\r\nNTEXT1 = no\r\n", "yes", "yes",
       "NTEXT1 = no\r\n[OTHER]\r\nNTEXT1 = no\r\n[NTEXT]\r\nNTEXT1 = yes\r\n"},
      {"group without the key gets it as its last entry",
       "[A]\r\nx = 1\r\n[NTEXT]\r\n; note\r\nOTHER = 1\r\n; last\r\n[B]\r\ny = 2\r\n", "yes", "no",
       "[A]\r\nx = 1\r\n[NTEXT]\r\n; note\r\nOTHER = 1\r\n; last\r\nNTEXT1 = no\r\n[B]\r\ny = 2\r\n"},
      {"group at the end without the key", "[NTEXT]\r\n; only a comment\r\n", "yes", "no",
       "[NTEXT]\r\n; only a comment\r\nNTEXT1 = no\r\n"},
      {"a key after the next group is not the group's", "[NTEXT]\r\n[B]\r\nNTEXT1 = no\r\n", "yes", "no",
       "[NTEXT]\r\nNTEXT1 = no\r\n[B]\r\nNTEXT1 = no\r\n"},
      {"two groups: the first wins even without the key",
       "[NTEXT]\r\nOTHER = 1\r\n[NTEXT]\r\nNTEXT1 = no\r\n", "yes", "no",
       "[NTEXT]\r\nOTHER = 1\r\nNTEXT1 = no\r\n[NTEXT]\r\nNTEXT1 = no\r\n"},
      {"two keys: the first wins", "[NTEXT]\r\nNTEXT1 = no\r\nNTEXT1 = other\r\n", "no", "yes",
       "[NTEXT]\r\nNTEXT1 = yes\r\nNTEXT1 = other\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settingstest::WriteBytes(kFile, c.file);
    settingstest::AgeFile(kFile);
    EXPECT_EQ(settings::LoadSettings(), c.loaded);
    EXPECT_EQ(settingstest::ReadBytes(kFile), c.file);
    EXPECT_TRUE(settingstest::IsAged(kFile)) << "the load wrote the file";

    settings::SaveSettings(c.saved);
    EXPECT_EQ(settingstest::ReadBytes(kFile), c.rewritten);
  }
}

TEST_F(SettingsTest, LoadLeavesAnUntidyFileUntouched) {
  const std::string file = "\n\n  ;x\r[ntext] junk\nntext1=no  \n\n[B\n";
  settingstest::WriteBytes(kFile, file);
  settingstest::AgeFile(kFile);
  EXPECT_EQ(settings::LoadSettings(), "no");
  EXPECT_EQ(settingstest::ReadBytes(kFile), file);
  EXPECT_TRUE(settingstest::IsAged(kFile));
}

class LockedSettingsTest : public ::testing::TestWithParam<Lock> {
 protected:
  testsupport::TempWorkingDir folder_;
};

INSTANTIATE_TEST_SUITE_P(BothLocks, LockedSettingsTest,
                         ::testing::Values(Lock::ImmutableFlag, Lock::ReadOnlyMount), [](const auto& lock) {
                           return std::string(lock.param == Lock::ImmutableFlag ? "ImmutableFlag"
                                                                                : "ReadOnlyMount");
                         });

TEST_P(LockedSettingsTest, ReadOnlyFileIsReadAndNotChangedBySave) {
  const std::string file = "; mine\n[NTEXT]\nNTEXT1=no\n";
  settingstest::WriteBytes(kFile, file);
  settingstest::AgeFile(kFile);
  std::string why;
  auto loaded = settingstest::RunLocked(
      GetParam(), kFile, [] { return settings::LoadSettings(); }, &why);
  if (!loaded) GTEST_SKIP() << settingstest::LockName(GetParam()) << ": " << why;
  EXPECT_EQ(*loaded, "no");

  auto saved = settingstest::RunLocked(
      GetParam(), kFile,
      [] {
        settings::SaveSettings("yes");
        return std::string();
      },
      &why);
  ASSERT_TRUE(saved) << why;
  EXPECT_EQ(settingstest::ReadBytes(kFile), file);
  EXPECT_TRUE(settingstest::IsAged(kFile));

  // Once writable again the same save goes through: the lock was the reason.
  settings::SaveSettings("yes");
  EXPECT_EQ(settingstest::ReadBytes(kFile), "; mine\r\n[NTEXT]\r\nNTEXT1 = yes\r\n");
}

TEST_P(LockedSettingsTest, FolderThatRefusesNewFilesGivesYesAndNoFile) {
  std::string why;
  auto loaded = settingstest::RunLocked(
      GetParam(), ".", [] { return settings::LoadSettings(); }, &why);
  if (!loaded) GTEST_SKIP() << settingstest::LockName(GetParam()) << ": " << why;
  EXPECT_EQ(*loaded, "yes");
  EXPECT_FALSE(settingstest::Exists(kFile));

  auto saved = settingstest::RunLocked(
      GetParam(), ".",
      [] {
        settings::SaveSettings("no");
        return std::string();
      },
      &why);
  ASSERT_TRUE(saved) << why;
  EXPECT_FALSE(settingstest::Exists(kFile));
}

// Ways to be unable to open or create the file that need no privilege.
TEST_F(SettingsTest, NeitherOpenedNorCreatedGivesYes) {
  {
    SCOPED_TRACE("a folder of the file's name");
    std::filesystem::create_directory(kFile);
    EXPECT_EQ(settings::LoadSettings(), "yes");
    settings::SaveSettings("no");
    EXPECT_TRUE(std::filesystem::is_directory(kFile));
    EXPECT_TRUE(std::filesystem::is_empty(kFile));
  }
  {
    SCOPED_TRACE("a working folder that was removed");
    std::filesystem::path removed = folder_.Path() / "removed";
    std::filesystem::create_directory(removed);
    std::filesystem::current_path(removed);
    std::filesystem::remove(removed);
    EXPECT_EQ(settings::LoadSettings(), "yes");
    settings::SaveSettings("yes");
    std::filesystem::current_path(folder_.Path());
    EXPECT_FALSE(settingstest::Exists(removed.string()));
  }
}

// A file that grants write to nobody is read-only for root as well (the
// suite runs as root in CI): it is read, and a save leaves it as it was.
TEST_F(SettingsTest, FileThatGrantsWriteToNobodyIsReadAndNotChangedBySave) {
  namespace fs = std::filesystem;
  const std::string file = "; mine\n[NTEXT]\nNTEXT1=no\n";
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  settingstest::WriteBytes(kFile, file);
  fs::permissions(kFile, readOnly);
  settingstest::AgeFile(kFile);
  EXPECT_EQ(settings::LoadSettings(), "no");

  settings::SaveSettings("yes");
  EXPECT_EQ(settingstest::ReadBytes(kFile), file);
  EXPECT_TRUE(settingstest::IsAged(kFile));
  EXPECT_EQ(fs::status(kFile).permissions() & fs::perms::all, readOnly);
}

std::set<std::string> NamesHere() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename());
  return names;
}

// Lines that say "no" first, then two-byte lines up to the size.
std::string SaysNoThenShortLines(std::size_t size) {
  std::string text = "[NTEXT]\r\nNTEXT1 = no\r\n";
  while (text.size() + 2 <= size) text += "a\n";
  return text;
}

// Names that are no regular file, and files beyond the store's bounds that
// say "no" first: each is treated as a file that cannot be read, so the
// title shows the tagline; nothing is created over them and a save changes
// nothing. Read whole, /dev/zero would take all memory and the 1 MiB of
// short lines some 75 MB; none may cost more than a few megabytes.
TEST_F(SettingsTest, OddFilesGiveTheTaglineAndStayAsTheyAre) {
  namespace fs = std::filesystem;
  constexpr long kFewMegabytesKiB = 8 * 1024;
  struct Case {
    const char* what;
    std::function<bool()> make;
  };
  auto writes = [](std::string bytes) {
    return [bytes] {
      settingstest::WriteBytes(kFile, bytes);
      settingstest::AgeFile(kFile);
      return true;
    };
  };
  const Case cases[] = {
      {"a FIFO", [] { return testsupport::MakeFifo(kFile); }},
      {"a link to /dev/zero", [] { return ::symlink("/dev/zero", kFile) == 0; }},
      {"a UNIX socket", [] { return testsupport::MakeSocketName(kFile); }},
      {"a folder", [] { return fs::create_directory(kFile); }},
      {"a 2 MiB file", writes(SaysNoThenShortLines(2 << 20))},
      {"1 MiB of more lines than the store takes", writes(SaysNoThenShortLines(1 << 20))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(kFile);
    ASSERT_TRUE(c.make());
    const fs::file_type kind = fs::symlink_status(kFile).type();
    const std::string bytes = kind == fs::file_type::regular ? settingstest::ReadBytes(kFile) : std::string();
    const std::set<std::string> names = NamesHere();
    std::string why;
    auto loaded = settingstest::RunMeasured([] { return settings::LoadSettings(); }, &why);
    ASSERT_TRUE(loaded) << why;
    EXPECT_EQ(settings::MainWindowTitle(loaded->caption), settings::kTaglineTitle);
    EXPECT_LT(loaded->peakGrowthKiB, kFewMegabytesKiB);
    auto saved = settingstest::RunMeasured(
        [] {
          settings::SaveSettings("no");
          return std::string();
        },
        &why);
    ASSERT_TRUE(saved) << why;
    EXPECT_LT(saved->peakGrowthKiB, kFewMegabytesKiB);

    EXPECT_EQ(fs::symlink_status(kFile).type(), kind);
    EXPECT_EQ(NamesHere(), names);
    if (kind == fs::file_type::symlink) {
      EXPECT_EQ(fs::read_symlink(kFile), "/dev/zero");
    }
    if (kind == fs::file_type::directory) {
      EXPECT_TRUE(fs::is_empty(kFile));
    }
    if (kind == fs::file_type::regular) {
      EXPECT_TRUE(settingstest::ReadBytes(kFile) == bytes) << "the file was rewritten";
      EXPECT_TRUE(settingstest::IsAged(kFile));
    }
  }
}

// A trace pipe of the kernel's tracing, in an instance of its own so that no
// one else's trace is read: a regular file whose read waits until something
// is traced, as /proc/kmsg does for root until the kernel logs something.
class WaitingRegularFile {
 public:
  explicit WaitingRegularFile(testsupport::PrivateMountNamespace& mounts) {
    if (!mounts.IsReady()) {
      why_ = mounts.Why();
      return;
    }
    if (::mkdir("tracing", 0755) != 0 || ::mount("nodev", "tracing", "tracefs", 0, nullptr) != 0) {
      // Only root may mount tracefs; in a user namespace it is refused.
      why_ = std::string(::geteuid() == 0 ? "no tracefs: " : "mounting tracefs takes root: ") +
             std::strerror(errno);
      return;
    }
    instance_ = "tracing/instances/zarmek-" + std::to_string(::getpid());
    if (::mkdir(instance_.c_str(), 0755) != 0) {
      why_ = std::string("no tracing instance: ") + std::strerror(errno);
      instance_.clear();
    }
  }
  ~WaitingRegularFile() {
    if (!instance_.empty()) ::rmdir(instance_.c_str());
  }
  WaitingRegularFile(const WaitingRegularFile&) = delete;
  WaitingRegularFile& operator=(const WaitingRegularFile&) = delete;

  // Empty, with the reason in Why(), when this machine gives no such file.
  std::string Path() const { return instance_.empty() ? "" : instance_ + "/trace_pipe"; }
  const std::string& Why() const { return why_; }

 private:
  std::string instance_;
  std::string why_;
};

// A settings file whose read would wait (a link to such a file) is one that
// cannot be read: start-up and "Настройки" go on with the tagline instead of
// waiting for good, and a save writes nothing to it.
TEST_F(SettingsTest, FileWhoseReadWaitsGivesTheTaglineAndStaysAsItIs) {
  namespace fs = std::filesystem;
  testsupport::PrivateMountNamespace mounts;
  WaitingRegularFile waiting(mounts);
  if (waiting.Path().empty()) GTEST_SKIP() << waiting.Why();
  ASSERT_EQ(fs::status(waiting.Path()).type(), fs::file_type::regular);
  ASSERT_EQ(::symlink(waiting.Path().c_str(), kFile), 0);

  EXPECT_EQ(settings::MainWindowTitle(settings::LoadSettings()), settings::kTaglineTitle);
  settings::SaveSettings("no");

  EXPECT_EQ(fs::read_symlink(kFile), waiting.Path());
  EXPECT_EQ(fs::file_size(waiting.Path()), 0u);
}

// Links that another user (nobody) planted as the settings file in a
// working folder everyone may write, sticky or not: one to a file of the
// user's and one that names nothing. Start-up reads neither (the tagline
// shows) and a save writes through neither; nothing is made where the
// dangling one points, not even for the user's own dangling link, and
// every link stays. The user's own link to a file is read and rewritten.
TEST_F(SettingsTest, PlantedLinksAreNeverFollowedAndTheUsersOwnLinkIs) {
  namespace fs = std::filesystem;
  const std::string mine = folder_.File("mine.inf");
  const std::string nowhere = folder_.File("made here.inf");
  const std::string says = "[NTEXT]\r\nNTEXT1 = no\r\n";
  struct Case {
    const char* what;
    bool planted;
    bool dangling;
  };
  const Case cases[] = {
      {"another user's link to a file of the user's", true, false},
      {"another user's link to nothing", true, true},
      {"the user's own link to nothing", false, true},
  };
  for (bool sticky : {true, false}) {
    const std::string shared = folder_.File(sticky ? "sticky" : "open");
    ASSERT_TRUE(testsupport::MakeSharedFolder(shared, sticky));
    fs::current_path(shared);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(testsupport::SharedFolderName(sticky)) + ": " + c.what);
      settingstest::WriteBytes(mine, says);
      settingstest::AgeFile(mine);
      const std::string target = c.dangling ? nowhere : mine;
      if (c.planted && !testsupport::PlantLink(target, kFile)) {
        fs::current_path(folder_.Path());
        GTEST_SKIP() << "cannot plant a link of another user (needs root)";
      }
      if (!c.planted) fs::create_symlink(target, kFile);
      EXPECT_EQ(settings::LoadSettings(), "yes");
      EXPECT_TRUE(settings::SaveSettings("yes"));  // as a file that cannot be made: unsaid

      EXPECT_EQ(settingstest::ReadBytes(mine), says);
      EXPECT_TRUE(settingstest::IsAged(mine));
      EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
      EXPECT_EQ(fs::read_symlink(kFile), target);
      EXPECT_EQ(NamesHere(), std::set<std::string>{kFile});
      fs::remove(kFile);
    }
    fs::create_symlink(mine, kFile);
    EXPECT_EQ(settings::LoadSettings(), "no");
    EXPECT_TRUE(settings::SaveSettings("yes"));
    EXPECT_EQ(settingstest::ReadBytes(mine), "[NTEXT]\r\nNTEXT1 = yes\r\n");
    EXPECT_EQ(fs::read_symlink(kFile), mine);
    fs::current_path(folder_.Path());
  }
}

// A full ext4 of 1 KiB blocks as the working folder. A save needs a block
// for the rewritten file, which there is not: it fails, and says so, and
// the file keeps its bytes. Without a file, start-up makes the name but
// cannot fill it, and takes it away again.
TEST_F(SettingsTest, SaveOnAFullDiskFailsAndKeepsTheFile) {
  namespace fs = std::filesystem;
  testsupport::PrivateMountNamespace mounts;
  const std::string disk = folder_.File("disk");
  fs::create_directory(disk);
  if (!mounts.MountSmallExt4(disk)) GTEST_SKIP() << mounts.Why();
  const std::string file = "; mine\n[NTEXT]\nNTEXT1=no\n";
  settingstest::WriteBytes(disk + "/" + kFile, file);
  ASSERT_TRUE(mounts.FillUp(disk)) << mounts.Why();
  fs::current_path(disk);
  const std::set<std::string> names = NamesHere();
  EXPECT_FALSE(settings::SaveSettings("yes"));
  EXPECT_EQ(settingstest::ReadBytes(kFile), file);
  EXPECT_EQ(NamesHere(), names);

  fs::remove(kFile);
  ASSERT_TRUE(mounts.FillUp(disk)) << mounts.Why();  // the file's block too
  EXPECT_EQ(settings::LoadSettings(), "yes");
  EXPECT_FALSE(settingstest::Exists(kFile));
  fs::current_path(folder_.Path());
}

// A child saves the setting in a loop, "yes" and "no" by turns, and is
// killed at a random moment, again and again: each time the settings file
// is the old one or one of the two rewrites whole, never less.
TEST_F(SettingsTest, SaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  constexpr int kRounds = 60;
  const std::string old = "; mine\n[NTEXT]\nNTEXT1=no\n";
  const std::string rewrites[] = {"; mine\r\n[NTEXT]\r\nNTEXT1 = yes\r\n",
                                  "; mine\r\n[NTEXT]\r\nNTEXT1 = no\r\n"};
  std::mt19937 random(20240602);
  std::uniform_int_distribution<int> microseconds(0, 3000);
  for (int round = 0; round < kRounds; ++round) {
    settingstest::WriteBytes(kFile, old);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      for (unsigned turn = 0;; ++turn) {
        settings::SaveSettings(turn % 2 == 0 ? "yes" : "no");
        const char started = 1;
        if (turn == 0 && ::write(ready[1], &started, 1) != 1) ::_exit(1);
      }
    }
    ::close(ready[1]);
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string now = settingstest::ReadBytes(kFile);
    EXPECT_TRUE(now == old || now == rewrites[0] || now == rewrites[1]) << "round " << round << ": " << now;
    for (const std::string& name : NamesHere())
      if (name != kFile) std::filesystem::remove(name);
  }
}

}  // namespace
