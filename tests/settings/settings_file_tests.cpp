// The settings store's operations on files of its own, in a fresh working
// folder per test: what it holds, lookup, the places of new entries, the
// pending group, UTF-8 mode, when it writes the file back, its bounds, and
// names that are no regular file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <list>
#include <string>

#include "settings/settings_file.h"
#include "tests/settings/file_helpers.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/temp_dir.h"

namespace {

using settings::CommentEntry;
using settings::GroupEntry;
using settings::KeyEntry;
using settings::SettingsEntry;
using settings::SettingsFile;
using settingstest::ReadBytes;
using settingstest::WriteBytes;

constexpr const char* kFile = "store.inf";

class SettingsFileTest : public ::testing::Test {
 protected:
  // Opens a file of these bytes in the store.
  void Open(const std::string& bytes) {
    WriteBytes(kFile, bytes);
    ASSERT_TRUE(store_.OpenSettingsFile(kFile));
  }
  std::string CloseAndRead() {
    store_.CloseSettingsFile();
    return ReadBytes(kFile);
  }

  testsupport::TempWorkingDir folder_;
  SettingsFile store_;
};

TEST_F(SettingsFileTest, ReadsEntriesInFileOrder) {
  Open("; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = yes\r\n\r\n[Other]\r\nkey=  a value \t\r\n");
  std::list<SettingsEntry> expected = {CommentEntry("KEMZAR"), GroupEntry("NTEXT"), KeyEntry("NTEXT1", "yes"),
                                       GroupEntry("Other"), KeyEntry("key", "a value \t")};
  EXPECT_EQ(store_.Entries(), expected);
  EXPECT_FALSE(store_.Utf8Mode());
}

TEST_F(SettingsFileTest, WithoutAFileEveryOperationDoesNothing) {
  EXPECT_FALSE(store_.SelectSettingsGroup("NTEXT"));
  EXPECT_FALSE(store_.SelectSettingsGroup(""));
  EXPECT_EQ(store_.ReadSettingsKey("NTEXT1", " default "), " default ");
  store_.WriteSettingsKey("NTEXT1", "no");
  EXPECT_FALSE(store_.AddSettingsComment("KEMZAR"));
  EXPECT_TRUE(store_.Entries().empty());
  store_.CloseSettingsFile();

  // A close empties the store, so the same holds after one.
  Open("[NTEXT]\r\nNTEXT1 = no\r\n");
  store_.CloseSettingsFile();
  EXPECT_TRUE(store_.Entries().empty());
  EXPECT_FALSE(store_.SelectSettingsGroup("NTEXT"));
  EXPECT_EQ(store_.ReadSettingsKey("NTEXT1", "yes"), "yes");
}

TEST_F(SettingsFileTest, OpenNeverCreatesAndCreateEmpties) {
  EXPECT_FALSE(store_.OpenSettingsFile("missing.inf"));
  EXPECT_FALSE(settingstest::Exists("missing.inf"));
  EXPECT_FALSE(store_.OpenSettingsFile("."));  // a folder is no settings file

  WriteBytes(kFile, "[NTEXT]\r\nNTEXT1 = no\r\n");
  ASSERT_TRUE(store_.CreateSettingsFile(kFile));
  EXPECT_TRUE(store_.Entries().empty());
  EXPECT_EQ(CloseAndRead(), "");  // emptied, and nothing to write
}

TEST_F(SettingsFileTest, FileIsWrittenBackOnlyWhenChanged) {
  const std::string file = "[G]\nk=1\n\n";
  Open(file);
  settingstest::AgeFile(kFile);
  EXPECT_TRUE(store_.SelectSettingsGroup("G"));
  EXPECT_EQ(store_.ReadSettingsKey("k", ""), "1");
  EXPECT_FALSE(store_.SelectSettingsGroup("Missing"));
  EXPECT_EQ(CloseAndRead(), file);
  EXPECT_TRUE(settingstest::IsAged(kFile));

  Open(file);
  store_.SelectSettingsGroup("G");
  store_.WriteSettingsKey("k", "1");  // the same value is still a change
  EXPECT_EQ(CloseAndRead(), "[G]\r\nk = 1\r\n");
}

TEST_F(SettingsFileTest, OpenAndCreateCloseWhatIsHeldFirst) {
  Open("[G]\r\n");
  store_.SelectSettingsGroup("G");
  store_.WriteSettingsKey("k", "1");
  WriteBytes("second.inf", "x = 2\r\n");
  ASSERT_TRUE(store_.OpenSettingsFile("second.inf"));
  EXPECT_EQ(ReadBytes(kFile), "[G]\r\nk = 1\r\n");
  EXPECT_EQ(store_.Entries(), std::list<SettingsEntry>{KeyEntry("x", "2")});

  store_.WriteSettingsKey("x", "3");
  ASSERT_TRUE(store_.CreateSettingsFile("third.inf"));
  EXPECT_EQ(ReadBytes("second.inf"), "x = 3\r\n");
  // A failed open still closes what was held.
  store_.WriteSettingsKey("y", "4");
  EXPECT_FALSE(store_.OpenSettingsFile("missing.inf"));
  EXPECT_EQ(ReadBytes("third.inf"), "y = 4\r\n");
}

TEST_F(SettingsFileTest, StoreClosesWhenDestroyed) {
  WriteBytes(kFile, "");
  {
    SettingsFile store;
    ASSERT_TRUE(store.OpenSettingsFile(kFile));
    store.WriteSettingsKey("k", "v");
  }
  EXPECT_EQ(ReadBytes(kFile), "k = v\r\n");
}

TEST_F(SettingsFileTest, SectionsAndTheTopSection) {
  Open("k = top\r\n; c\r\n[G]\r\n; k = comment\r\nk = g\r\n[H]\r\nk = h\r\n");
  EXPECT_EQ(store_.ReadSettingsKey("k", "none"), "top");  // no group selected yet
  EXPECT_TRUE(store_.SelectSettingsGroup("G"));
  EXPECT_EQ(store_.ReadSettingsKey("K", "none"), "g");  // passing over the comment
  EXPECT_TRUE(store_.SelectSettingsGroup("h"));
  EXPECT_EQ(store_.ReadSettingsKey("k", "none"), "h");
  EXPECT_EQ(store_.ReadSettingsKey("missing", " as given "), " as given ");
  EXPECT_TRUE(store_.SelectSettingsGroup(""));
  EXPECT_EQ(store_.ReadSettingsKey("k", "none"), "top");
  store_.WriteSettingsKey("new", "1");  // the top section's last entry
  EXPECT_EQ(CloseAndRead(), "k = top\r\n; c\r\nnew = 1\r\n[G]\r\n; k = comment\r\nk = g\r\n[H]\r\nk = h\r\n");
}

TEST_F(SettingsFileTest, NewKeyOfTheTopSectionBeforeAFirstGroup) {
  Open("[G]\r\nk = 1\r\n");
  store_.WriteSettingsKey("k", "top");
  EXPECT_EQ(CloseAndRead(), "k = top\r\n[G]\r\nk = 1\r\n");
}

TEST_F(SettingsFileTest, NamesFoldOnlyAsciiLetters) {
  Open("[Gr\xC4]\r\nK\xC4 = 1\r\n[ G ]\r\n[@x[]\r\n");
  EXPECT_FALSE(store_.SelectSettingsGroup("gr\xE4"));
  EXPECT_FALSE(store_.SelectSettingsGroup("G"));
  EXPECT_TRUE(store_.SelectSettingsGroup(" g "));
  EXPECT_TRUE(store_.SelectSettingsGroup("gR\xC4"));
  EXPECT_EQ(store_.ReadSettingsKey("k\xC4", "none"), "1");
  EXPECT_EQ(store_.ReadSettingsKey("k\xE4", "none"), "none");
  // Bytes 0x20 apart that are not letters stay apart.
  EXPECT_FALSE(store_.SelectSettingsGroup("`X{"));
  EXPECT_TRUE(store_.SelectSettingsGroup("@X["));
}

TEST_F(SettingsFileTest, WrittenKeyKeepsItsPlaceAndTakesTheCallersName) {
  Open("[G]\r\nalpha = 1\r\nbeta = 2\r\n");
  store_.SelectSettingsGroup("G");
  store_.WriteSettingsKey("ALPHA", "x");
  EXPECT_EQ(store_.ReadSettingsKey("alpha", ""), "x");
  store_.AddSettingsComment("after alpha");  // the key is the insertion point
  EXPECT_EQ(CloseAndRead(), "[G]\r\nALPHA = x\r\n; after alpha\r\nbeta = 2\r\n");
}

TEST_F(SettingsFileTest, CommentsGoAfterTheInsertionPoint) {
  Open("[G]\r\nk = 1\r\n[H]\r\n");
  store_.AddSettingsComment("first");  // no insertion point: the list's start
  store_.AddSettingsComment("second");
  store_.SelectSettingsGroup("H");
  store_.AddSettingsComment("under H");
  store_.SelectSettingsGroup("G");
  store_.WriteSettingsKey("new", "2");
  store_.AddSettingsComment("after new");
  store_.SelectSettingsGroup("");
  store_.AddSettingsComment("top again");
  EXPECT_EQ(CloseAndRead(),
            "; top again\r\n; first\r\n; second\r\n[G]\r\nk = 1\r\nnew = 2\r\n; after new\r\n"
            "[H]\r\n; under H\r\n");
}

TEST_F(SettingsFileTest, PendingGroupIsAddedByTheFirstChangeOnly) {
  Open("k = top\r\n[G]\r\nk = g\r\n");
  EXPECT_FALSE(store_.SelectSettingsGroup("New"));
  EXPECT_EQ(store_.ReadSettingsKey("k", "none"), "none");  // not the top section's
  EXPECT_FALSE(store_.SelectSettingsGroup("Newer"));       // replaces New
  store_.WriteSettingsKey("a", "1");
  store_.WriteSettingsKey("b", "2");
  EXPECT_EQ(store_.ReadSettingsKey("a", "none"), "1");
  EXPECT_EQ(CloseAndRead(), "k = top\r\n[G]\r\nk = g\r\n[Newer]\r\na = 1\r\nb = 2\r\n");

  Open("[G]\r\n");
  store_.SelectSettingsGroup("New");
  store_.AddSettingsComment("opens New");
  store_.WriteSettingsKey("k", "1");
  EXPECT_EQ(CloseAndRead(), "[G]\r\n[New]\r\n; opens New\r\nk = 1\r\n");

  // A later select that finds its group drops the pending one.
  Open("[G]\r\n");
  store_.SelectSettingsGroup("New");
  store_.SelectSettingsGroup("G");
  store_.WriteSettingsKey("k", "1");
  EXPECT_EQ(CloseAndRead(), "[G]\r\nk = 1\r\n");

  Open("[G]\r\n");
  store_.SelectSettingsGroup("New");
  store_.SelectSettingsGroup("");
  store_.WriteSettingsKey("k", "1");
  EXPECT_EQ(CloseAndRead(), "k = 1\r\n[G]\r\n");
}

TEST_F(SettingsFileTest, CreatedFileIsInEightBitMode) {
  ASSERT_TRUE(store_.CreateSettingsFile(kFile));
  EXPECT_FALSE(store_.Utf8Mode());
  store_.WriteSettingsKey("k\xE9", "\xFF");
  EXPECT_EQ(CloseAndRead(), "k\xE9 = \xFF\r\n");
}

TEST_F(SettingsFileTest, Utf8ModeConvertsWhatCallersPassAndGet) {
  Open("\xEF\xBB\xBF[Gr\xC3\xBC\xC3\x9F]\r\nk\xC3\xA9 = \xE2\x82\xAC \xC3\xA9 \r\nother = \xC3\xA9\r\n");
  EXPECT_TRUE(store_.Utf8Mode());
  EXPECT_EQ(store_.Entries().front(), GroupEntry("Gr\xC3\xBC\xC3\x9F"));  // bytes as read
  EXPECT_TRUE(store_.SelectSettingsGroup("Gr\xFC\xDF"));
  EXPECT_FALSE(store_.SelectSettingsGroup("Gr\xC3\xBC\xC3\x9F"));  // would be converted again
  EXPECT_TRUE(store_.SelectSettingsGroup("gR\xFC\xDF"));
  EXPECT_EQ(store_.ReadSettingsKey("k\xE9", "none"), "? \xE9");
  EXPECT_EQ(store_.ReadSettingsKey("missing", "\xE9"), "\xE9");  // the default as given
  store_.WriteSettingsKey("K\xE9", "\x80\xFF");
  store_.AddSettingsComment("\xA0x");
  EXPECT_EQ(store_.ReadSettingsKey("k\xE9", ""), "\x80\xFF");
  EXPECT_EQ(CloseAndRead(),
            "\xEF\xBB\xBF\r\n[Gr\xC3\xBC\xC3\x9F]\r\nK\xC3\xA9 = \xC2\x80\xC3\xBF\r\n; \xC2\xA0x\r\n"
            "other = \xC3\xA9\r\n");
}

// Values in UTF-8 mode as the caller gets them: each byte that starts no
// well-formed character, and each character beyond U+00FF, is a "?".
TEST_F(SettingsFileTest, Utf8ValuesTurnBackIntoBytes) {
  struct Case {
    std::string stored;
    std::string read;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC2\x80", "\x80"},
      {"\xC3\xBF", "\xFF"},
      {"\xC4\x80", "?"},
      {"\xE2\x82\xAC", "?"},
      {"\xF0\x9F\x98\x80", "?"},
      {"a\xC3", "a?"},
      {"\xC3 b", "? b"},
      {"\xC3\xC3\xA9", "?\xE9"},
      {"\xC0\x80", "??"},
      {"\xE0\x80\xAF", "???"},
      {"\xED\xA0\x80", "???"},
      {"\xF4\x90\x80\x80", "????"},
      {"\x80\xBF", "??"},
      {"\xFE\xFF", "??"},
      {"\xE2\x82", "??"},
  };
  for (const Case& c : cases) {
    Open("\xEF\xBB\xBFk = " + c.stored + "\r\n");
    EXPECT_EQ(store_.ReadSettingsKey("k", "none"), c.read) << c.stored;
    store_.CloseSettingsFile();
  }
}

// "[NTEXT]", "NTEXT1 = no", then one comment up to the size in bytes, or
// two-byte key lines up to the number of entries.
std::string SaysNoThenComment(std::size_t size) {
  std::string text = "[NTEXT]\r\nNTEXT1 = no\r\n;";
  return text + std::string(size - text.size(), 'x');
}
std::string SaysNoThenEntries(std::size_t entries) {
  std::string text = "[NTEXT]\r\nNTEXT1 = no\r\n";
  for (std::size_t i = 2; i < entries; ++i) text += "a\n";
  return text;
}

// Up to 1 MiB and 16384 entries a file is read; one byte or one entry more
// and it is held read-only with no entries, so the key reads as its default
// and a change is dropped at the close. A file read at the very bound whose
// rewrite would pass it (here by the blank and line end the comment gains)
// is not written either: the close says so and the file stays.
TEST_F(SettingsFileTest, FilesBeyondTheBoundsAreHeldReadOnlyAndEmpty) {
  enum class After { Rewritten, KeptTooLarge, KeptReadOnly };
  struct Case {
    const char* what;
    std::string file;
    bool read;
    After after;
  };
  const Case cases[] = {
      {"exactly 1 MiB", SaysNoThenComment(1 << 20), true, After::KeptTooLarge},
      {"1 MiB and one byte", SaysNoThenComment((1 << 20) + 1), false, After::KeptReadOnly},
      {"exactly 16384 entries", SaysNoThenEntries(16384), true, After::Rewritten},
      {"16385 entries", SaysNoThenEntries(16385), false, After::KeptReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.file);
    settingstest::AgeFile(kFile);
    EXPECT_EQ(store_.ReadOnly(), !c.read);
    EXPECT_EQ(store_.Entries().empty(), !c.read);
    store_.SelectSettingsGroup("NTEXT");
    EXPECT_EQ(store_.ReadSettingsKey("NTEXT1", "yes"), c.read ? "no" : "yes");
    store_.WriteSettingsKey("NTEXT1", "yes");
    EXPECT_EQ(store_.CloseSettingsFile(), c.after != After::KeptTooLarge);
    const std::string after = ReadBytes(kFile);
    if (c.after == After::Rewritten) {
      EXPECT_TRUE(after.starts_with("[NTEXT]\r\nNTEXT1 = yes\r\n")) << after.substr(0, 40);
    } else {
      EXPECT_TRUE(after == c.file) << "the file was rewritten";
      EXPECT_TRUE(settingstest::IsAged(kFile));
    }
    if (c.after == After::KeptTooLarge) {
      EXPECT_EQ(store_.Failure(), (os::FileFailure{os::FileFailure::Kind::TooLarge, 0}));
    }
  }
}

// In the written form, so that only the key's value changes the size.
std::string WrittenSaysThenComment(const std::string& value, std::size_t size) {
  std::string text = "[NTEXT]\r\nNTEXT1 = " + value + "\r\n; ";
  return text + std::string(size - text.size() - 2, 'x') + "\r\n";
}
std::string WrittenGroupThenKeys(std::size_t entries) {
  std::string text = "[NTEXT]\r\n";
  for (std::size_t i = 1; i < entries; ++i) text += "a = \r\n";
  return text;
}

// What a close writes the next open reads: a rewrite that stays within 1 MiB
// and 16384 entries, up to the last byte and entry, is written and reads
// back; one that would pass either bound by a single byte or entry is not
// written at all, and the close reports it.
TEST_F(SettingsFileTest, RewriteStaysWithinTheBoundsItIsReadBy) {
  struct Case {
    const char* what;
    std::string file;
    bool written;
  };
  const Case cases[] = {
      {"1 MiB less a byte, no becomes yes: exactly 1 MiB", WrittenSaysThenComment("no", (1 << 20) - 1), true},
      {"exactly 1 MiB, no becomes yes: one byte over", WrittenSaysThenComment("no", 1 << 20), false},
      {"exactly 1 MiB, yes stays yes", WrittenSaysThenComment("yes", 1 << 20), true},
      {"16383 entries gain the key: exactly 16384", WrittenGroupThenKeys(16383), true},
      {"16384 entries gain the key: one over", WrittenGroupThenKeys(16384), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.file);
    settingstest::AgeFile(kFile);
    ASSERT_FALSE(store_.ReadOnly());
    store_.SelectSettingsGroup("NTEXT");
    store_.WriteSettingsKey("NTEXT1", "yes");
    const std::list<SettingsEntry> held = store_.Entries();
    EXPECT_EQ(store_.CloseSettingsFile(), c.written);
    if (!c.written) {
      EXPECT_TRUE(ReadBytes(kFile) == c.file) << "the file was rewritten";
      EXPECT_TRUE(settingstest::IsAged(kFile));
      EXPECT_EQ(store_.Failure().kind, os::FileFailure::Kind::TooLarge);
      continue;
    }
    ASSERT_TRUE(store_.OpenSettingsFile(kFile));
    EXPECT_FALSE(store_.ReadOnly());
    EXPECT_TRUE(store_.Entries() == held) << "the rewrite did not read back";
    store_.SelectSettingsGroup("NTEXT");
    EXPECT_EQ(store_.ReadSettingsKey("NTEXT1", "none"), "yes");
    store_.CloseSettingsFile();
  }
}

// Only a regular file is a settings file: the store neither opens nor
// creates anything else, and leaves it as it was.
TEST_F(SettingsFileTest, NamesThatAreNoRegularFileNeitherOpenNorCreate) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    bool (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"a FIFO", testsupport::MakeFifo},
      {"a UNIX socket", testsupport::MakeSocketName},
      {"a link to /dev/zero",
       [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }},
      {"a link to /dev/null",
       [](const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(kFile);
    ASSERT_TRUE(c.make(kFile));
    const fs::file_type kind = fs::symlink_status(kFile).type();
    EXPECT_FALSE(store_.OpenSettingsFile(kFile));
    EXPECT_FALSE(store_.CreateSettingsFile(kFile));
    store_.WriteSettingsKey("NTEXT1", "no");
    store_.CloseSettingsFile();
    EXPECT_EQ(fs::symlink_status(kFile).type(), kind);
  }
}

// Root may write any file, but one that grants write to nobody is held
// read-only all the same, and a change is dropped at the close.
TEST_F(SettingsFileTest, FileThatGrantsWriteToNobodyIsHeldReadOnly) {
  namespace fs = std::filesystem;
  WriteBytes(kFile, "[G]\nk=1\n");
  fs::permissions(kFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  settingstest::AgeFile(kFile);
  ASSERT_TRUE(store_.OpenSettingsFile(kFile));
  EXPECT_TRUE(store_.ReadOnly());
  store_.SelectSettingsGroup("G");
  EXPECT_EQ(store_.ReadSettingsKey("k", ""), "1");
  store_.WriteSettingsKey("k", "2");
  EXPECT_EQ(CloseAndRead(), "[G]\nk=1\n");
  EXPECT_TRUE(settingstest::IsAged(kFile));
  EXPECT_FALSE(store_.CreateSettingsFile(kFile));
  EXPECT_EQ(ReadBytes(kFile), "[G]\nk=1\n");
}

}  // namespace
