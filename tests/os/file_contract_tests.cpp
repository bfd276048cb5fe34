// What os::File does on every system, in a folder of the test's own: new
// contents that reach the file only at Close (or never, when abandoned),
// writes gathered in the buffer, a rewrite in one piece, reads that stop
// at the end or at a limit, calls a file's mode does not take, the kinds of
// the refusals every system shares, and an open file handed on by moving.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "os/file.h"

namespace {

namespace fs = std::filesystem;
using os::File;
using os::FileFailure;
using Kind = FileFailure::Kind;
using Mode = File::Mode;
using Bytes = std::vector<std::uint8_t>;

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder
// and may reuse names such as "old" or "file".
class FileContract : public ::testing::Test {
 protected:
  FileContract() {
    std::random_device random;
    // The random number keeps test processes running side by side out of each other's folders.
    folder_ = fs::temp_directory_path() / ("zarmek-file-" + std::to_string(random()));
    fs::create_directory(folder_);
  }
  ~FileContract() override {
    // Both calls below take an error code because a destructor must not throw. A failed cleanup
    // does not fail the test.
    std::error_code ignored;
    // Write permission comes back first, since some systems refuse to delete a read-only file.
    // Most tests have no such file, and the error is then ignored.
    fs::permissions(Path("read-only"), fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // The temporary stream is destroyed at the end of its statement, so the bytes are written and
  // the file closed before the path is returned. Binary mode keeps line ends as given.
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
    return Path(name);
  }
  // Reads through the standard library, so os::File is not checked against itself. A missing file
  // also gives an empty string; where that matters, check Names().
  std::string Contents(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Directory order is unspecified, so tests compare the number of names, or the list itself only
  // when one name is expected.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  fs::path folder_;
};

// Passes the length without the terminating zero, so the file holds exactly the characters of the
// text.
bool WriteText(File* file, const std::string& text) { return file->Write(text.data(), text.size()); }

TEST_F(FileContract, NewContentsReachTheFileOnlyAtClose) {
  Put("old", "old bytes");
  File over(Path("old"), Mode::Create);
  File fresh(Path("new"), Mode::Create);
  ASSERT_TRUE(over.IsOpen());
  ASSERT_TRUE(fresh.IsOpen());
  EXPECT_TRUE(WriteText(&over, "new"));
  EXPECT_TRUE(over.WriteByte('!'));
  EXPECT_TRUE(WriteText(&fresh, std::string(5000, 'x')));  // past the buffer
  // Checked while both files are still open: the bytes already written must not show under the old
  // name yet.
  EXPECT_EQ(Contents("old"), "old bytes");
  EXPECT_TRUE(over.Close());
  EXPECT_TRUE(fresh.Close());
  EXPECT_FALSE(over.IsOpen());
  EXPECT_EQ(Contents("old"), "new!");
  EXPECT_EQ(Contents("new"), std::string(5000, 'x'));
  EXPECT_EQ(over.Failure(), FileFailure{});
  // Only the two names: nothing of the replacement is left beside them.
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(FileContract, AnAbandonedSaveLeavesTheOldBytesAndNoNewName) {
  Put("old", "old bytes");
  // Covers both outcomes: an existing file keeps its contents, and a name that did not exist is
  // not created.
  for (const char* name : {"old", "new"}) {
    File file(Path(name), Mode::Create);
    ASSERT_TRUE(file.IsOpen()) << name;
    EXPECT_TRUE(WriteText(&file, "never")) << name;
    file.Abandon();
    EXPECT_FALSE(file.IsOpen()) << name;
    // Close after Abandon must report failure, so that a caller who looks only at its result does
    // not take the save for done.
    EXPECT_FALSE(file.Close()) << name;
  }
  EXPECT_EQ(Contents("old"), "old bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"old"});
}

TEST_F(FileContract, ARewriteReplacesTheWholeContents) {
  struct Case {
    const char* what;
    std::string old, now;
  };
  // The shorter case catches a missing truncation: "short" written over the old text would
  // otherwise read "shortonger contents". The empty case needs the file cut to nothing.
  const Case cases[] = {
      {"longer", "short", "the longer contents"},
      {"shorter", "the longer contents", "short"},
      {"empty", "something", ""},
  };
  for (const Case& c : cases) {
    Put("file", c.old);
    File file(Path("file"), Mode::ReadWrite);
    Bytes read;
    // Reading to the end first moves the file position, so Rewrite has to start again from the
    // beginning and not append.
    ASSERT_TRUE(file.ReadAll(&read, 1 << 20)) << c.what;
    EXPECT_EQ(std::string(read.begin(), read.end()), c.old) << c.what;
    EXPECT_TRUE(file.Rewrite(c.now.data(), c.now.size())) << c.what;
    EXPECT_TRUE(file.Close()) << c.what;
    EXPECT_EQ(Contents("file"), c.now) << c.what;
  }
}

TEST_F(FileContract, ReadsStopAtTheEndAndAtTheLimit) {
  Put("ten", "ten bytes!");
  File file(Path("ten"), Mode::Read);
  ASSERT_TRUE(file.IsOpen());
  // Asking for the length must not move the position: the next read still starts at the first
  // byte.
  EXPECT_EQ(file.Length(), 10);
  char four[4];
  EXPECT_EQ(file.Read(four, 4), 4u);
  EXPECT_EQ(std::string(four, 4), "ten ");
  EXPECT_EQ(file.Failure(), FileFailure{});
  char more[20];
  // Twenty bytes are asked for and six remain after the first four. The six are delivered and the
  // failure is ShortRead, so a caller must check the count as well as the failure.
  EXPECT_EQ(file.Read(more, sizeof more), 6u);
  EXPECT_EQ(file.Failure().kind, Kind::ShortRead);

  struct Case {
    std::size_t limit;
    bool whole;
  };
  // The limit is inclusive: ten bytes pass a limit of 10 and are refused at 9 as TooLarge, not cut
  // short.
  for (const Case& c : {Case{9, false}, Case{10, true}, Case{11, true}}) {
    File again(Path("ten"), Mode::Read);
    Bytes bytes;
    EXPECT_EQ(again.ReadAll(&bytes, c.limit), c.whole) << c.limit;
    EXPECT_EQ(again.Failure().kind, c.whole ? Kind::None : Kind::TooLarge) << c.limit;
    if (c.whole) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ten bytes!");
    }
  }
}

TEST_F(FileContract, ACallTheModeDoesNotTakeIsRefusedAndTheFileStaysAsItWas) {
  Put("file", "bytes");
  File reading(Path("file"), Mode::Read);
  EXPECT_FALSE(reading.WriteByte('x'));
  EXPECT_FALSE(reading.Rewrite("x", 1));
  EXPECT_EQ(reading.Failure().kind, Kind::SystemError);
  EXPECT_NE(reading.Failure().error, 0);
  // The refused calls do not spoil the file: closing it still succeeds.
  EXPECT_TRUE(reading.Close());
  // New contents still to come cannot be read.
  File saving(Path("file"), Mode::Create);
  char byte;
  EXPECT_EQ(saving.Read(&byte, 1), 0u);
  EXPECT_EQ(saving.Failure().kind, Kind::SystemError);
  saving.Abandon();
  EXPECT_EQ(Contents("file"), "bytes");
  // A file that is not open keeps the reason it is not.
  File missing(Path("missing"), Mode::Read);
  // Copied before the calls below, to show that they do not replace the reason the open failed
  // with one of their own.
  const FileFailure why = missing.Failure();
  EXPECT_EQ(missing.Read(&byte, 1), 0u);
  EXPECT_FALSE(missing.WriteByte('x'));
  EXPECT_EQ(missing.Failure(), why);
  // A length of -1 means no open file, which keeps it apart from 0 for an empty one.
  EXPECT_EQ(missing.Length(), -1);
}

TEST_F(FileContract, EachRefusalEverySystemSharesComesBackAsItsKind) {
  Put("read-only", "bytes");
  // Replaces the whole set of permissions, so no one keeps a write bit.
  fs::permissions(Path("read-only"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(Path("folder"));
  struct Case {
    const char* what;
    std::string path;
    Mode mode;
    Kind kind;
  };
  // The two read-only rows make no exception for a run as root, whom POSIX systems let write
  // regardless of the mode bits.
  const Case cases[] = {
      {"a folder, to read", Path("folder"), Mode::Read, Kind::NotRegularFile},
      {"a folder, to save over", Path("folder"), Mode::Create, Kind::NotRegularFile},
      {"a read-only file, to write", Path("read-only"), Mode::ReadWrite, Kind::ReadOnlyByMode},
      {"a read-only file, to save over", Path("read-only"), Mode::Create, Kind::ReadOnlyByMode},
      {"a missing file, to read", Path("missing"), Mode::Read, Kind::SystemError},
      {"a missing file, to write", Path("missing"), Mode::ReadWrite, Kind::SystemError},
  };
  for (const Case& c : cases) {
    File file(c.path, c.mode);
    EXPECT_FALSE(file.IsOpen()) << c.what;
    EXPECT_EQ(file.Failure().kind, c.kind) << c.what;
  }
  // Read, a read-only file opens whoever runs the tests.
  File reading(Path("read-only"), Mode::Read);
  EXPECT_TRUE(reading.IsOpen());
  // Just "read-only" and "folder" remain: the refused saves left nothing beside them, and opening
  // "missing" for writing did not create it.
  EXPECT_EQ(Names().size(), 2u);
}

// The names are UTF-8 on every system.
TEST_F(FileContract, ANameThatIsNotAsciiOpensAndReads) {
  const std::string name = "\xd0\xbf\xd1\x80\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb2\xd0\xba\xd0\xb0.bin";
  {
    // The inner scope ends this object before the name is opened again, so the read below goes
    // through a fresh open.
    File file(Path(name), Mode::Create);
    ASSERT_TRUE(file.IsOpen()) << static_cast<int>(file.Failure().kind) << " " << file.Failure().error;
    EXPECT_TRUE(WriteText(&file, std::string(1000, 'z')));
    EXPECT_TRUE(file.Close());
  }
  File file(Path(name), Mode::Read);
  ASSERT_TRUE(file.IsOpen()) << static_cast<int>(file.Failure().kind) << " " << file.Failure().error;
  EXPECT_EQ(file.Length(), 1000);
  std::string bytes(1000, '\0');
  EXPECT_EQ(file.Read(bytes.data(), bytes.size()), 1000u);
  EXPECT_EQ(bytes, std::string(1000, 'z'));
}

// Text written before the first move has to survive both a move construction and a move
// assignment, and reach the file when the last owner closes it.
TEST_F(FileContract, AnOpenFileMovesWithWhatItHolds) {
  File first(Path("new"), Mode::Create);
  ASSERT_TRUE(WriteText(&first, "moved"));
  File second(std::move(first));
  // The moved-from object is looked at on purpose: it must report itself closed, so that only one
  // object owns the pending save.
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  File third;
  EXPECT_FALSE(third.IsOpen());
  third = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(third.Close());
  EXPECT_EQ(Contents("new"), "moved");
}

}  // namespace
