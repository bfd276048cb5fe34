// The platform's files on their own: the reason each kind of failure comes
// back with; new contents that take a file's place (its mode, owner, other
// names and links kept) or go in place where no new file can be made; full
// file systems and saves killed half-way that never cost the old bytes; and
// links that other users planted in folders everyone may write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/immutable_flag.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/planted_links.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using os::File;
using os::FileFailure;
using Kind = FileFailure::Kind;
using Mode = File::Mode;

constexpr std::size_t kImageSize = 2048;

}  // namespace

namespace os {
void PrintTo(const FileFailure& failure, std::ostream* out) {
  *out << FileFailureKindName(failure.kind) << " (errno " << failure.error << ")";
}
}  // namespace os

namespace {

std::optional<FileFailure> NotTried(std::string* why, const std::string& reason) {
  *why = reason;
  return std::nullopt;
}

using testsupport::Names;
using testsupport::Pattern;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

// A save as the image files make one: the bytes one by one, then the close
// that removes a new name it could not fill.
bool Save(const std::string& path, const std::string& bytes, FileFailure* failure = nullptr) {
  File file(path, Mode::Create);
  bool done = file.IsOpen();
  for (char byte : bytes) done = file.WriteByte(static_cast<std::uint8_t>(byte)) && done;
  done = file.CloseOrRemoveCreated() && done;
  if (failure) *failure = file.Failure();
  return done;
}

// A rewrite as the settings store makes one: read, then all bytes at once.
bool Rewrite(const std::string& path, const std::string& bytes, FileFailure* failure = nullptr) {
  File file(path, Mode::ReadWrite);
  std::vector<std::uint8_t> old;
  bool done = file.ReadAll(&old, 1 << 20) && file.Rewrite(bytes.data(), bytes.size());
  done = file.Close() && done;
  if (failure) *failure = file.Failure();
  return done;
}

using Writer = bool (*)(const std::string&, const std::string&, FileFailure*);
struct WayToWrite {
  const char* what;
  Writer write;
};
const WayToWrite kWaysToWrite[] = {{"a save", Save}, {"a rewrite", Rewrite}};

class FileTest : public ::testing::Test {
 protected:
  std::string Here(const std::string& name) const { return folder_.File(name); }
  testsupport::TempWorkingDir folder_;
};

FileFailure OpenFailure(const std::string& path, Mode mode) {
  File file(path, mode);
  EXPECT_FALSE(file.IsOpen());
  return file.Failure();
}

FileFailure SaveFailure(const std::string& path) {
  FileFailure failure;
  EXPECT_FALSE(Save(path, Pattern(kImageSize, 1), &failure));
  return failure;
}

// Every kind of failure, each made as it happens to the application: the
// file operation that meets it, and the kind and system error it reports.
TEST_F(FileTest, EachFailureComesBackAsItsKind) {
  struct Case {
    const char* what;
    // The failure; nullopt, with the reason, when this machine cannot make it.
    std::function<std::optional<FileFailure>(const std::string& folder, std::string* why)> run;
    FileFailure expected;
  };
  auto file = [](const std::string& folder, const std::string& bytes) {
    WriteBytes(folder + "/file", bytes);
    return folder + "/file";
  };
  const Case cases[] = {
      {"a folder, to read",
       [](const std::string& folder, std::string*) { return OpenFailure(folder, Mode::Read); },
       {Kind::NotRegularFile, 0}},
      {"a FIFO, to save over",
       [](const std::string& folder, std::string*) -> std::optional<FileFailure> {
         if (!testsupport::MakeFifo(folder + "/fifo")) return std::nullopt;
         return SaveFailure(folder + "/fifo");
       },
       {Kind::NotRegularFile, 0}},
      {"/dev/full through the user's own link, to save over",
       [](const std::string& folder, std::string*) {
         fs::create_symlink("/dev/full", folder + "/full");
         return SaveFailure(folder + "/full");
       },
       {Kind::NotRegularFile, 0}},
      {"an immutable file, to write",
       [&](const std::string& folder, std::string* why) -> std::optional<FileFailure> {
         testsupport::ImmutableFlag immutable(file(folder, "old"));
         if (!immutable.IsSet()) return NotTried(why, immutable.Why());
         return OpenFailure(folder + "/file", Mode::ReadWrite);
       },
       {Kind::PermissionDenied, EPERM}},
      {"a new name in an immutable folder",
       [](const std::string& folder, std::string* why) -> std::optional<FileFailure> {
         testsupport::ImmutableFlag immutable(folder);
         if (!immutable.IsSet()) return NotTried(why, immutable.Why());
         return SaveFailure(folder + "/new");
       },
       {Kind::PermissionDenied, EPERM}},
      {"a new name on a read-only mount",
       [](const std::string& folder, std::string* why) -> std::optional<FileFailure> {
         testsupport::PrivateMountNamespace mounts;
         if (!mounts.MountReadOnly(folder)) return NotTried(why, mounts.Why());
         return SaveFailure(folder + "/new");
       },
       {Kind::PermissionDenied, EROFS}},
      {"a file whose mode grants write to nobody, to save over",
       [&](const std::string& folder, std::string*) {
         fs::permissions(file(folder, "old"), fs::perms::owner_read | fs::perms::group_read);
         return SaveFailure(folder + "/file");
       },
       {Kind::ReadOnlyByMode, 0}},
      {"a new name on a full file system",
       [](const std::string& folder, std::string* why) -> std::optional<FileFailure> {
         testsupport::PrivateMountNamespace mounts;
         if (!mounts.MountFullFileSystem(folder)) return NotTried(why, mounts.Why());
         return SaveFailure(folder + "/new");
       },
       {Kind::NoSpace, ENOSPC}},
      {"a read of more bytes than the file holds",
       [&](const std::string& folder, std::string*) {
         File opened(file(folder, "ten bytes!"), Mode::Read);
         char bytes[20];
         EXPECT_EQ(opened.Read(bytes, sizeof bytes), 10u);
         return opened.Failure();
       },
       {Kind::ShortRead, 0}},
      {"a read of everything from a file longer than the limit",
       [&](const std::string& folder, std::string*) {
         File opened(file(folder, "ten bytes!"), Mode::Read);
         std::vector<std::uint8_t> bytes;
         EXPECT_FALSE(opened.ReadAll(&bytes, 9));
         return opened.Failure();
       },
       {Kind::TooLarge, 0}},
      {"a link another user planted, to read",
       [&](const std::string& folder, std::string* why) -> std::optional<FileFailure> {
         if (!testsupport::PlantLink(file(folder, "mine"), folder + "/planted"))
           return NotTried(why, "cannot plant a link of another user (needs root)");
         return OpenFailure(folder + "/planted", Mode::Read);
       },
       {Kind::RefusedLink, 0}},
      {"a folder link another user planted, in the path of a new name",
       [](const std::string& folder, std::string* why) -> std::optional<FileFailure> {
         fs::create_directory(folder + "/real");
         if (!testsupport::PlantLink(folder + "/real", folder + "/planted"))
           return NotTried(why, "cannot plant a link of another user (needs root)");
         return SaveFailure(folder + "/planted/new");
       },
       {Kind::RefusedLink, 0}},
      {"the user's own link to nothing, for a new file",
       [](const std::string& folder, std::string*) {
         fs::create_symlink(folder + "/nothing", folder + "/dangling");
         return SaveFailure(folder + "/dangling");
       },
       {Kind::RefusedLink, 0}},
      {"a missing file, to read",
       [](const std::string& folder, std::string*) { return OpenFailure(folder + "/missing", Mode::Read); },
       {Kind::SystemError, ENOENT}},
      {"a path through a regular file, for a new file",
       [&](const std::string& folder, std::string*) { return SaveFailure(file(folder, "old") + "/new"); },
       {Kind::SystemError, ENOTDIR}},
      {"a link that names itself",
       [](const std::string& folder, std::string*) {
         fs::create_symlink("loop", folder + "/loop");
         return OpenFailure(folder + "/loop", Mode::Read);
       },
       {Kind::SystemError, ELOOP}},
      {"a kernel file whose every read fails",
       [](const std::string&, std::string* why) -> std::optional<FileFailure> {
         File opened("/sys/class/net/lo/speed", Mode::Read);
         if (!opened.IsOpen()) return NotTried(why, "no /sys/class/net/lo/speed");
         char bytes[16];
         EXPECT_EQ(opened.Read(bytes, sizeof bytes), 0u);
         return opened.Failure();
       },
       {Kind::SystemError, EINVAL}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Here("case " + std::to_string(++number));
    fs::create_directory(folder);
    std::string why;
    const std::optional<FileFailure> failure = c.run(folder, &why);
    if (!failure) {
      std::cout << "not tried, " << why << ": " << c.what << "\n";
      continue;
    }
    EXPECT_EQ(*failure, c.expected);
  }
}

// Where the bytes of a save or a rewrite of an existing file go: into a new
// file that takes the name (a new inode) wherever one can be made, nameless
// until then or, without /proc to name it by, under a temporary name; in
// place (the same inode) for a file with a second name and in a folder
// that takes no new names. Either way the file keeps its mode and its
// owner, a link to it stays a link, and no other name is left in the folder.
// A save opened before its contents are known and then abandoned: an old
// file keeps its bytes, a new name goes again, and nothing else is left.
TEST_F(FileTest, AnAbandonedSaveLeavesTheFolderAsItWas) {
  const std::string old = Pattern(100, 3);
  WriteBytes(Here("old.bin"), old);
  for (const char* name : {"old.bin", "new.bin"}) {
    SCOPED_TRACE(name);
    File file(Here(name), Mode::Create);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write(Pattern(kImageSize, 9).data(), kImageSize));
    file.Abandon();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Close()) << "an abandoned file closes only once";
    EXPECT_EQ(ReadBytes(Here("old.bin")), old);
    EXPECT_EQ(Names(folder_.Path().string()), std::set<std::string>{"old.bin"});
  }
}

TEST_F(FileTest, NewContentsKeepTheFilesModeOwnerNamesAndLinks) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool inPlace;
    bool immutableFolder;
    bool secondName;
    bool throughLink;
    bool withoutProc;
  };
  const Case cases[] = {
      {"a file in a folder we may write", false, false, false, false, false},
      {"a file in a folder we may write, without /proc", false, false, false, false, true},
      {"a file reached through the user's own link", false, false, false, true, false},
      {"a file with a second hard link", true, false, true, false, false},
      {"a file in a folder that takes no new names", true, true, false, false, false},
  };
  const std::string bytes = Pattern(kImageSize, 5);
  int number = 0;
  for (const WayToWrite& way : kWaysToWrite) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.what) + " of " + c.what);
      const std::string folder = Here("case " + std::to_string(++number));
      fs::create_directory(folder);
      const std::string path = folder + "/rom.bin";
      WriteBytes(path, Pattern(100, 9));
      ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
      // Another user's file, as root may find one.
      if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
      if (c.secondName) fs::create_hard_link(path, folder + "/second name");
      std::string named = path;
      if (c.throughLink) {
        named = Here("link " + std::to_string(number));
        fs::create_symlink(path, named);
      }
      const struct stat before = StatusOf(path);
      const std::set<std::string> names = Names(folder);
      std::optional<testsupport::ImmutableFlag> immutable;
      if (c.immutableFolder) {
        immutable.emplace(folder);
        if (!immutable->IsSet()) {
          std::cout << "not tried, " << immutable->Why() << ": " << c.what << "\n";
          continue;
        }
      }
      std::optional<testsupport::PrivateMountNamespace> mounts;
      if (c.withoutProc) {
        mounts.emplace();
        if (!mounts->HideFolder("/proc")) {
          std::cout << "not tried, " << mounts->Why() << ": " << c.what << "\n";
          continue;
        }
        ASSERT_FALSE(fs::exists("/proc/self/fd"));
      }
      FileFailure failure;
      EXPECT_TRUE(way.write(named, bytes, &failure)) << ::testing::PrintToString(failure);
      immutable.reset();
      mounts.reset();

      EXPECT_TRUE(ReadBytes(path) == bytes);
      const struct stat after = StatusOf(path);
      EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(Names(folder), names);
      if (c.secondName) {
        EXPECT_TRUE(ReadBytes(folder + "/second name") == bytes);
      }
      if (c.throughLink) {
        EXPECT_TRUE(fs::is_symlink(named));
        EXPECT_EQ(fs::read_symlink(named), path);
      }
    }
  }
}

// Every extended attribute of a file, its ACL (system.posix_acl_access)
// among them, by name.
std::map<std::string, std::string> Attributes(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::vector<char> names(1 << 16);
  const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
  for (ssize_t start = 0; start < length;) {
    const std::string name(names.data() + start);
    std::vector<char> value(1 << 16);
    const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    attributes[name] = got < 0 ? "(unreadable)" : std::string(value.data(), static_cast<std::size_t>(got));
    start += static_cast<ssize_t>(name.size()) + 1;
  }
  return attributes;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The replacement of a file carries its ACL and extended attributes and no
// others: an entry that shut a user out, a mask that kept the group from
// writing, a user.* attribute, and no ACL where the folder's default ACL
// would give a new file one.
TEST_F(FileTest, NewContentsKeepTheFilesAclAndExtendedAttributes) {
  if (!Shell("command -v setfacl > /dev/null")) GTEST_SKIP() << "no setfacl (the acl package)";
  {
    const std::string probe = Here("probe");
    WriteBytes(probe, "x");
    if (::setxattr(probe.c_str(), "user.zarmek.probe", "1", 1, 0) != 0)
      GTEST_SKIP() << "the file system of " << probe
                   << " keeps no user.* attributes: " << std::strerror(errno);
    if (!Shell("setfacl -m u:65534:r " + Quoted(probe)))
      GTEST_SKIP() << "the file system of " << probe << " keeps no ACLs";
  }
  struct Case {
    const char* what;
    const char* fileAcl;    // setfacl -m on the file, or none
    const char* folderAcl;  // setfacl -d -m on its folder, after the file was made, or none
    bool userAttribute;
  };
  const Case cases[] = {
      {"an ACL that shuts a user out and lets others read", "u:65534:---,o::r", nullptr, false},
      {"an ACL whose mask keeps the group from writing", "u:65534:rw,g::rw,m::r", nullptr, false},
      {"a user.* attribute", nullptr, nullptr, true},
      {"an ACL and a user.* attribute", "u:65534:---", nullptr, true},
      {"no ACL in a folder whose default ACL gives new files one", nullptr, "u:65534:rwx", false},
  };
  const std::string bytes = Pattern(kImageSize, 6);
  int number = 0;
  for (const WayToWrite& way : kWaysToWrite) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.what) + " of a file with " + c.what);
      const std::string folder = Here("acl " + std::to_string(++number));
      fs::create_directory(folder);
      const std::string path = folder + "/rom.bin";
      WriteBytes(path, Pattern(100, 2));
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      if (c.fileAcl) {
        ASSERT_TRUE(Shell(std::string("setfacl -m ") + c.fileAcl + " " + Quoted(path)));
      }
      if (c.folderAcl) {
        ASSERT_TRUE(Shell(std::string("setfacl -d -m ") + c.folderAcl + " " + Quoted(folder)));
      }
      if (c.userAttribute) {
        ASSERT_EQ(::setxattr(path.c_str(), "user.zarmek.origin", "chip 7", 6, 0), 0);
      }
      const struct stat before = StatusOf(path);
      const std::map<std::string, std::string> attributes = Attributes(path);
      ASSERT_EQ(attributes.count("system.posix_acl_access"), c.fileAcl ? 1u : 0u);
      ASSERT_EQ(attributes.count("user.zarmek.origin"), c.userAttribute ? 1u : 0u);

      FileFailure failure;
      EXPECT_TRUE(way.write(path, bytes, &failure)) << ::testing::PrintToString(failure);
      EXPECT_TRUE(ReadBytes(path) == bytes);
      const struct stat after = StatusOf(path);
      EXPECT_NE(after.st_ino, before.st_ino) << "the bytes went in place, not by a new file";
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(Attributes(path), attributes);
      EXPECT_EQ(Names(folder), std::set<std::string>{"rom.bin"});
    }
  }
}

// Two saves of one file open at once (two reads of a chip into one file):
// the first to end puts its file under the name, and the later one then
// replaces that file as a save after it would, whole, with nothing left
// beside it; only where what now holds the name could not have been opened
// for the save does it fail, and says why.
TEST_F(FileTest, TheLaterOfTwoSavesOpenAtOnceReplacesTheFirstsFile) {
  const struct {
    const char* what;
    std::function<void(const std::string& path)> change;  // what happens to the name between the two
    FileFailure failure;                                  // the later one's; none when it is done
  } cases[] = {
      {"the first save's file", [](const std::string&) {}, {}},
      {"made read-only to everyone",
       [](const std::string& path) { ::chmod(path.c_str(), 0444); },
       {Kind::ReadOnlyByMode, 0}},
      {"a link put in its place",
       [](const std::string& path) {
         fs::remove(path);
         fs::create_symlink("elsewhere.bin", path);
       },
       {Kind::RefusedLink, ELOOP}},
  };
  const std::string first = Pattern(kImageSize, 5), later = Pattern(kImageSize, 6);
  for (const WayToWrite& way : kWaysToWrite) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(way.what) + ", " + c.what);
      const std::string folder = Here(std::string(way.what) + " " + c.what);
      fs::create_directory(folder);
      const std::string path = folder + "/rom.bin";
      WriteBytes(path, Pattern(100, 3));
      ::chmod(path.c_str(), 0640);
      const Mode mode = way.write == Save ? Mode::Create : Mode::ReadWrite;
      File firstSave(path, mode), laterSave(path, mode);
      ASSERT_TRUE(firstSave.IsOpen() && laterSave.IsOpen());
      ASSERT_TRUE(firstSave.Rewrite(first.data(), first.size()) && firstSave.Close());
      c.change(path);
      const bool done = laterSave.Rewrite(later.data(), later.size()) && laterSave.Close();
      EXPECT_EQ(done, c.failure.kind == Kind::None);
      EXPECT_EQ(laterSave.Failure(), c.failure);
      std::set<std::string> names = Names(folder);
      EXPECT_EQ(names, std::set<std::string>{"rom.bin"});
      if (done) {
        EXPECT_TRUE(ReadBytes(path) == later);
        EXPECT_EQ(StatusOf(path).st_mode & 07777, 0640u);
      } else if (c.failure.kind == Kind::ReadOnlyByMode) {
        EXPECT_TRUE(ReadBytes(path) == first);
      }
    }
  }
}

// A file bound over another's name (a bind mount) cannot be renamed over
// (EBUSY): its save goes in place, into the file the mount shows, and
// leaves nothing beside it.
TEST_F(FileTest, AFileBoundOverANameIsSavedInPlace) {
  testsupport::PrivateMountNamespace mounts;
  if (!mounts.IsReady()) GTEST_SKIP() << mounts.Why();
  for (const WayToWrite& way : kWaysToWrite) {
    SCOPED_TRACE(way.what);
    const std::string folder = Here(way.what);
    fs::create_directory(folder);
    const std::string source = Here(std::string(way.what) + " source.bin"), bound = folder + "/rom.bin";
    WriteBytes(source, Pattern(3000, 3));
    WriteBytes(bound, Pattern(10, 4));
    if (::mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "cannot bind a file over another here: " << std::strerror(errno);
    const std::string image = Pattern(kImageSize, 7);
    FileFailure failure;
    EXPECT_TRUE(way.write(bound, image, &failure))
        << FileFailureKindName(failure.kind) << " " << failure.error;
    EXPECT_TRUE(ReadBytes(source) == image);
    EXPECT_TRUE(ReadBytes(bound) == image);
    EXPECT_EQ(Names(folder), std::set<std::string>{"rom.bin"});
    ::umount(bound.c_str());
  }
}

// A full ext4 of 1 KiB blocks holding a 100-byte file: the 2048 new bytes
// need a block more than there is. A save or a rewrite fails, by a new file
// that cannot be filled or by the room for the bytes in place that cannot
// be reserved, and the old bytes stay, under the same inode, with nothing
// left beside them.
TEST_F(FileTest, FullFileSystemRefusesNewContentsAndKeepsTheOldBytes) {
  testsupport::PrivateMountNamespace mounts;
  const std::string disk = Here("disk");
  fs::create_directory(disk);
  if (!mounts.MountSmallExt4(disk)) GTEST_SKIP() << mounts.Why();
  struct Case {
    const char* what;
    bool secondName;
    bool immutableFolder;
  };
  const Case cases[] = {
      {"in a folder we may write", false, false},
      {"with a second hard link (in place)", true, false},
      {"in a folder that takes no new names (in place)", false, true},
  };
  const std::string old = Pattern(100, 3);
  auto folderOf = [&](const WayToWrite& way, const Case& c) { return disk + "/" + way.what + " " + c.what; };
  for (const WayToWrite& way : kWaysToWrite) {
    for (const Case& c : cases) {
      fs::create_directory(folderOf(way, c));
      WriteBytes(folderOf(way, c) + "/rom.bin", old);
      if (c.secondName) fs::create_hard_link(folderOf(way, c) + "/rom.bin", folderOf(way, c) + "/2");
    }
  }
  ASSERT_TRUE(mounts.FillUp(disk)) << mounts.Why();
  for (const WayToWrite& way : kWaysToWrite) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.what) + " " + c.what);
      const std::string folder = folderOf(way, c);
      const std::string path = folder + "/rom.bin";
      const std::set<std::string> names = Names(folder);
      const ino_t inode = StatusOf(path).st_ino;
      std::optional<testsupport::ImmutableFlag> immutable;
      if (c.immutableFolder) {
        immutable.emplace(folder);
        if (!immutable->IsSet()) GTEST_SKIP() << immutable->Why();
      }
      FileFailure failure;
      EXPECT_FALSE(way.write(path, Pattern(kImageSize, 4), &failure));
      immutable.reset();
      EXPECT_EQ(failure, (FileFailure{Kind::NoSpace, ENOSPC}));
      EXPECT_TRUE(ReadBytes(path) == old);
      EXPECT_EQ(StatusOf(path).st_ino, inode);
      EXPECT_EQ(Names(folder), names);
    }
  }
}

// A child saves over the file in a loop, two images by turns, and is killed
// at a random moment, again and again: each time the file holds the old
// bytes or one of the two images whole, never less. A temporary name the
// killed save had made may stay behind; it is not the file.
TEST_F(FileTest, SaveKilledAtAnyMomentLeavesTheOldBytesOrTheNew) {
  constexpr int kRounds = 60;
  const std::string path = Here("rom.bin");
  const std::string old = Pattern(100, 1);
  const std::string images[] = {Pattern(kImageSize, 2), Pattern(kImageSize, 3)};
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> microseconds(0, 3000);
  int leftovers = 0;
  for (const WayToWrite& way : kWaysToWrite) {
    for (int round = 0; round < kRounds; ++round) {
      WriteBytes(path, old);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(ready[0]);
        for (unsigned turn = 0;; ++turn) {
          way.write(path, images[turn % 2], nullptr);
          if (turn == 0) {
            const char started = 1;
            if (::write(ready[1], &started, 1) != 1) ::_exit(1);
          }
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
      ASSERT_TRUE(WIFSIGNALED(status));

      const std::string now = ReadBytes(path);
      EXPECT_TRUE(now == old || now == images[0] || now == images[1])
          << way.what << ", round " << round << ": " << now.size() << " bytes of something else";
      for (const std::string& name : Names(folder_.Path().string())) {
        if (name == "rom.bin") continue;
        ++leftovers;
        fs::remove(Here(name));
      }
    }
  }
  std::cout << leftovers << " temporary names left by " << 2 * kRounds << " killed saves\n";
}

// Links in a folder everyone may write, planted by another user (nobody):
// one to a file of the user's, one that names nothing, and one to a folder
// in the path. No open, save or rewrite follows them: each is refused as a
// link, the file they name keeps its bytes, nothing is made where they
// point, and the links stay as they were.
TEST_F(FileTest, LinksPlantedByAnotherUserAreNeverFollowed) {
  for (bool sticky : {true, false}) {
    SCOPED_TRACE(testsupport::SharedFolderName(sticky));
    const std::string shared = Here(sticky ? "sticky" : "open");
    ASSERT_TRUE(testsupport::MakeSharedFolder(shared, sticky));
    const std::string victim = Here("victim");
    fs::create_directory(Here("victims"));
    WriteBytes(victim, "mine");
    const std::string target = Here("made here");
    if (!testsupport::PlantLink(victim, shared + "/live.bin") ||
        !testsupport::PlantLink(target, shared + "/dangling.bin") ||
        !testsupport::PlantLink(Here("victims"), shared + "/folder"))
      GTEST_SKIP() << "cannot plant a link of another user (needs root)";
    const char* planted[] = {"live.bin", "dangling.bin", "folder/rom.bin"};
    for (const char* name : planted) {
      SCOPED_TRACE(name);
      const std::string path = shared + "/" + name;
      EXPECT_EQ(OpenFailure(path, Mode::Read), (FileFailure{Kind::RefusedLink, 0}));
      EXPECT_EQ(OpenFailure(path, Mode::ReadWrite), (FileFailure{Kind::RefusedLink, 0}));
      EXPECT_EQ(SaveFailure(path), (FileFailure{Kind::RefusedLink, 0}));
    }
    EXPECT_EQ(ReadBytes(victim), "mine");
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_TRUE(fs::is_empty(Here("victims")));
    EXPECT_EQ(fs::read_symlink(shared + "/live.bin"), victim);
    EXPECT_EQ(fs::read_symlink(shared + "/dangling.bin"), target);
    EXPECT_EQ(Names(shared), (std::set<std::string>{"live.bin", "dangling.bin", "folder"}));
    fs::remove_all(shared);
    fs::remove(victim);
  }
}

// The user's own links in the same kind of folder: one to a file is
// followed by every mode, and the save puts the new bytes in that file; one
// that names nothing is no file to open, and no file is made for it.
TEST_F(FileTest, TheUsersOwnLinksAreFollowedButNeverMadeAFileFor) {
  for (bool sticky : {true, false}) {
    SCOPED_TRACE(testsupport::SharedFolderName(sticky));
    const std::string shared = Here(sticky ? "sticky" : "open");
    ASSERT_TRUE(testsupport::MakeSharedFolder(shared, sticky));
    const std::string file = Here("mine.bin");
    WriteBytes(file, "mine");
    fs::create_symlink(file, shared + "/live.bin");
    fs::create_symlink(Here("made here"), shared + "/dangling.bin");

    File read(shared + "/live.bin", Mode::Read);
    EXPECT_TRUE(read.IsOpen());
    EXPECT_TRUE(Rewrite(shared + "/live.bin", "rewritten"));
    EXPECT_EQ(ReadBytes(file), "rewritten");
    EXPECT_TRUE(Save(shared + "/live.bin", Pattern(kImageSize, 6)));
    EXPECT_TRUE(ReadBytes(file) == Pattern(kImageSize, 6));
    EXPECT_EQ(fs::read_symlink(shared + "/live.bin"), file);

    EXPECT_EQ(OpenFailure(shared + "/dangling.bin", Mode::Read), (FileFailure{Kind::SystemError, ENOENT}));
    EXPECT_EQ(SaveFailure(shared + "/dangling.bin"), (FileFailure{Kind::RefusedLink, 0}));
    EXPECT_FALSE(fs::exists(Here("made here")));
    EXPECT_EQ(Names(shared), (std::set<std::string>{"live.bin", "dangling.bin"}));
    fs::remove_all(shared);
  }
}

// Started with one standard stream closed, the process gets a descriptor
// on its number that takes and gives nothing: a write to a closed output
// fails, as a read of a closed input does, rather than vanish into
// /dev/null as if it had been written. A child of the test closes each.
TEST(StandardStreams, AStreamClosedAtStartTakesAndGivesNothing) {
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit codes: 0 as it should be, 1 no descriptor there, 2 it took or gave bytes.
      ::close(closed);
      os::OpenMissingStandardStreams();
      if (::fcntl(closed, F_GETFD) < 0) ::_exit(1);
      char byte = 'x';
      const ssize_t done = closed == 0 ? ::read(closed, &byte, 1) : ::write(closed, &byte, 1);
      ::_exit(done < 0 && errno == EBADF ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no descriptor on the stream's number; 2: it took or gave bytes";
  }
}

}  // namespace
