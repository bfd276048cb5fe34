// Ports that another process holds are passed over before anything is
// written or configured, whether the holder took a lock or not; a port we
// close is left with the line it was found with; and the claims themselves
// (lock file names, lock files, other processes' descriptors) against
// folders of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/linux/port_claims.h"
#include "os/posix/owned_descriptor.h"
#include "os/system_error.h"
#include "tests/os/linux/pseudo_terminal.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace porttest;

constexpr int kPort = objects::kProgrammerPort;
constexpr os::LineSettings kSettings = programmer_link::kProgrammerLineSettings;

std::string UucpContent(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

std::optional<std::string> FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A terminal left cooked at 38400 with echo on, as a terminal program leaves it.
class HeldPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(terminal.Path().empty());
    Cook(terminal.Path());
    found = LineOf(terminal.Path());
    ASSERT_NE(found.ospeed, static_cast<speed_t>(B9600));
  }

  // What the search does with a name: open it, and on an open port send the
  // identify byte. The port must stay closed, get no byte, and keep its line
  // (looked at through the holder's descriptor, when the test has one).
  void ExpectPassedOver(os::SerialPorts& ports, int holder = -1) {
    EXPECT_FALSE(ports.Open(kPort, "PTY", kSettings));
    EXPECT_FALSE(ports.IsOpen(kPort));
    std::uint8_t identify = programmer_link::CmdIdentify;
    if (ports.IsOpen(kPort)) ports.Write(kPort, &identify, 1);
    EXPECT_EQ(terminal.Written(), "");
    EXPECT_EQ(holder >= 0 ? LineOf(holder) : LineOf(terminal.Path()), found);
  }

  std::string LockFile() const { return TestLockFolder() + "/" + os::UucpLockFileName(terminal.Path()); }

  PseudoTerminal terminal;
  LineSnapshot found;
};

// A terminal program, `cat` or a script has the terminal open and took no
// lock: only its descriptor in /proc tells, and the port is passed over
// until it lets go.
TEST_F(HeldPortTest, AnotherProcessWithTheTerminalOpenAndNoLock) {
  auto ports = PortsNamed({{"PTY", terminal.Path()}});
  {
    HolderProcess holder(terminal.Path());
    ASSERT_TRUE(holder.Holds());
    ExpectPassedOver(*ports);
    EXPECT_FALSE(FileText(LockFile())) << "no lock file is left behind";
  }
  EXPECT_TRUE(ports->Open(kPort, "PTY", kSettings));
}

// A lock file whose process runs holds the port, in the UUCP form or in
// QLockFile's; one that names no process cannot be checked and holds it too;
// a stale one, whose process is gone, is taken over. Each is left as it was
// unless we took it over.
TEST_F(HeldPortTest, LockFiles) {
  HolderProcess live("/dev/null");  // a process that runs, with the terminal not open
  ASSERT_TRUE(live.Holds());
  struct Case {
    const char* what;
    std::string content;
    bool opens;
  };
  const Case cases[] = {
      {"live, UUCP form", UucpContent(live.Pid()), false},
      {"live, QLockFile form", std::to_string(live.Pid()) + "\nminicom\nhost\n", false},
      {"no process named", "garbage\n", false},
      {"empty", "", false},
      {"stale", UucpContent(GonePid()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(LockFile(), c.content);
    auto ports = PortsNamed({{"PTY", terminal.Path()}});
    if (!c.opens) {
      ExpectPassedOver(*ports);
      EXPECT_EQ(ports->LastOpenFailure().kind, os::PortFailureKind::LockedByProcess);
      EXPECT_EQ(ports->LastOpenFailure().lockFile, LockFile()) << "the file to look at is named";
      EXPECT_EQ(FileText(LockFile()), c.content);
      std::filesystem::remove(LockFile());
      continue;
    }
    ASSERT_TRUE(ports->Open(kPort, "PTY", kSettings));
    EXPECT_EQ(FileText(LockFile()), UucpContent(::getpid()));
    ports->Close(kPort);
    EXPECT_FALSE(FileText(LockFile())) << "our lock goes with the port";
  }
}

// A lock file of an odd kind names no process that could be checked: it
// holds the port, stays as it is, and is named, so that the operator can
// find it and remove it.
TEST_F(HeldPortTest, AnOddLockFileHoldsThePortAndIsNamed) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> make;
  };
  const Case cases[] = {
      {"a link to a lock naming no one",
       [](const std::string& path) {
         std::filesystem::create_symlink("/dev/null", path);
         return true;
       }},
      {"a link to nowhere",
       [](const std::string& path) {
         std::filesystem::create_symlink("/no/such/lock", path);
         return true;
       }},
      {"a FIFO", [](const std::string& path) { return testsupport::MakeFifo(path); }},
      {"a folder", [](const std::string& path) { return std::filesystem::create_directory(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.make(LockFile())) {
      ADD_FAILURE() << "cannot make " << c.what;
      continue;
    }
    const auto type = std::filesystem::symlink_status(LockFile()).type();
    auto ports = PortsNamed({{"PTY", terminal.Path()}});
    ExpectPassedOver(*ports);
    const os::PortFailure failure = ports->LastOpenFailure();
    EXPECT_EQ(failure.kind, os::PortFailureKind::LockedByProcess);
    EXPECT_EQ(failure.pid, 0);
    EXPECT_EQ(failure.lockFile, LockFile());
    EXPECT_EQ(std::filesystem::symlink_status(LockFile()).type(), type) << "left as it was";
    std::filesystem::remove_all(LockFile());
  }
}

// Another set of ports in this process holds the terminal: its lock names
// our own PID, and stays in place after the second set's attempt.
TEST_F(HeldPortTest, OurOwnLockHeldByAnotherSetOfPortsStands) {
  auto first = PortsNamed({{"PTY", terminal.Path()}});
  auto second = PortsNamed({{"PTY", terminal.Path()}});
  ASSERT_TRUE(first->Open(kPort, "PTY", kSettings));
  EXPECT_FALSE(second->Open(kPort, "PTY", kSettings));
  EXPECT_EQ(FileText(LockFile()), UucpContent(::getpid()));
  first->Close(kPort);
  EXPECT_FALSE(FileText(LockFile()));
}

// Closing removes our lock file only while it is still ours: the file we
// linked into place, naming our PID. One that another program put in its
// place, or rewrote to name itself, stays as that program left it.
TEST_F(HeldPortTest, CloseRemovesOnlyALockThatIsStillOurs) {
  HolderProcess other("/dev/null");  // a live process that is not us
  ASSERT_TRUE(other.Holds());
  // Made beside the lock and renamed over it: a new file, another inode.
  auto replace = [this](const std::string& text) {
    WriteFile(LockFile() + ".new", text);
    std::filesystem::rename(LockFile() + ".new", LockFile());
  };
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    std::optional<std::string> left;  // the lock file after the close
  };
  const Case cases[] = {
      {"untouched", [] {}, std::nullopt},
      {"replaced by another's", [&] { replace(UucpContent(other.Pid())); }, UucpContent(other.Pid())},
      {"rewritten in place by another", [&] { WriteFile(LockFile(), UucpContent(other.Pid())); },
       UucpContent(other.Pid())},
      {"replaced by a file naming us", [&] { replace(UucpContent(::getpid())); }, UucpContent(::getpid())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ports = PortsNamed({{"PTY", terminal.Path()}});
    ASSERT_TRUE(ports->Open(kPort, "PTY", kSettings));
    ASSERT_EQ(FileText(LockFile()), UucpContent(::getpid()));
    c.meanwhile();
    ports->Close(kPort);
    EXPECT_EQ(FileText(LockFile()), c.left);
    std::filesystem::remove(LockFile());
  }
}

// Where no lock file can be written (no folder, a path through a regular
// file, which stops root too) the port opens without one of its own.
TEST_F(HeldPortTest, WithoutAWritableLockFolderThePortOpensUnlocked) {
  testsupport::TempWorkingDir folder;
  WriteFile(folder.File("plain-file"), "x");
  for (const std::string& lockFolder : {folder.File("plain-file"), folder.File("absent")}) {
    SCOPED_TRACE(lockFolder);
    auto ports = PortsNamed({{"PTY", terminal.Path()}}, {lockFolder, "/proc"});
    ASSERT_TRUE(ports->Open(kPort, "PTY", kSettings));
    EXPECT_TRUE(ports->LastOpenFailure().withoutLock);
    EXPECT_EQ(ports->LastOpenFailure().lockFile, lockFolder + "/" + os::UucpLockFileName(terminal.Path()));
    ports->Close(kPort);
    EXPECT_EQ(LineOf(terminal.Path()), found);
  }
}

// The lock is made through a temporary name no one can foresee: names
// planted beforehand where a predictable one would go (LTMP.<our PID>, as a
// folder no one can remove, or a file) keep no lock from being taken, and
// nothing of ours is left beside the lock.
TEST_F(HeldPortTest, PlantedTemporaryNamesKeepNoLockFromBeingTaken) {
  testsupport::TempWorkingDir folder;
  const std::string planted = folder.File("LTMP." + std::to_string(::getpid()));
  std::filesystem::create_directory(planted);
  WriteFile(planted + "/inside", "x");
  WriteFile(folder.File("LTMP.0"), "x");
  const std::set<std::string> before = {"LTMP." + std::to_string(::getpid()), "LTMP.0"};
  const std::string lock = folder.File(os::UucpLockFileName(terminal.Path()));
  auto ports = PortsNamed({{"PTY", terminal.Path()}}, {folder.Path().string(), "/proc"});
  ASSERT_TRUE(ports->Open(kPort, "PTY", kSettings));
  EXPECT_FALSE(ports->LastOpenFailure().withoutLock);
  EXPECT_EQ(FileText(lock), UucpContent(::getpid())) << "the port opened without its lock";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.insert(entry.path().filename());
  names.erase(os::UucpLockFileName(terminal.Path()));
  EXPECT_EQ(names, before);
  ports->Close(kPort);
  EXPECT_FALSE(FileText(lock));
}

// A lock folder we may write that still takes no lock (a full disk): the
// port is passed over, with the system's reason, rather than opened where
// others who look for our lock would find none.
TEST_F(HeldPortTest, AWritableLockFolderThatTakesNoLockPassesThePortOver) {
  testsupport::TempWorkingDir folder;
  const std::string lockFolder = folder.File("full");
  std::filesystem::create_directory(lockFolder);
  testsupport::PrivateMountNamespace mounts;
  if (!mounts.MountFullFileSystem(lockFolder)) GTEST_SKIP() << mounts.Why();
  auto ports = PortsNamed({{"PTY", terminal.Path()}}, {lockFolder, "/proc"});
  ExpectPassedOver(*ports);
  const os::PortFailure failure = ports->LastOpenFailure();
  EXPECT_EQ(failure.kind, os::PortFailureKind::SystemError);
  EXPECT_EQ(failure.error, ENOSPC);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(lockFolder))
    names.insert(entry.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"filler"}) << "a temporary was left in the lock folder";
}

// Another holder's TIOCEXCL: a process without root cannot open through it,
// root could, and does not; and our attempt leaves the claim in place.
TEST_F(HeldPortTest, AnotherHoldersExclusiveClaimStands) {
  int holder = ::open(terminal.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
  auto ports = PortsNamed({{"PTY", terminal.Path()}});
  ExpectPassedOver(*ports, holder);
  int exclusive = 0;
  ASSERT_EQ(::ioctl(holder, TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0) << "the holder's claim was cleared";
  ::ioctl(holder, TIOCNXCL);
  ::close(holder);
  EXPECT_TRUE(ports->Open(kPort, "PTY", kSettings));
}

// Every way a connection ends puts back the line it was found with (raw 9600
// while we held it), and removes our lock file.
TEST_F(HeldPortTest, EveryCloseLeavesTheLineAsItWasFound) {
  PseudoTerminal other;
  ASSERT_FALSE(other.Path().empty());
  struct Case {
    const char* what;
    void (*close)(std::unique_ptr<os::SerialPorts>& ports);
  };
  const Case cases[] = {
      {"Close", [](auto& ports) { ports->Close(kPort); }},
      {"CloseAll", [](auto& ports) { ports->CloseAll(); }},
      {"a new connection on the number",
       [](auto& ports) { ASSERT_TRUE(ports->Open(kPort, "OTHER", kSettings)); }},
      {"the ports going away", [](auto& ports) { ports.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ports = PortsNamed({{"PTY", terminal.Path()}, {"OTHER", other.Path()}});
    ASSERT_TRUE(ports->Open(kPort, "PTY", kSettings));
    EXPECT_TRUE(FileText(LockFile()));
    // Root passes our TIOCEXCL and can look at the line we hold.
    if (::geteuid() == 0) {
      EXPECT_EQ(LineOf(terminal.Path()).ospeed, static_cast<speed_t>(B9600));
    }
    c.close(ports);
    EXPECT_EQ(LineOf(terminal.Path()), found);
    EXPECT_FALSE(FileText(LockFile()));
  }
}

// What a test case sets up around the terminal, for as long as the open
// takes; the members go in reverse order, the descriptors given back first.
struct Scene {
  std::unique_ptr<testsupport::PrivateMountNamespace> mounts;
  std::unique_ptr<os::SerialPorts> otherPorts;
  std::unique_ptr<HolderProcess> holder;
  std::optional<os::OwnedDescriptor> claim;  // another holder's descriptor
  std::unique_ptr<TerminalAsStandardInput> standardInput;
  std::unique_ptr<DescriptorsUsedUp> descriptors;
  pid_t pid = 0;     // the PID the failure should name
  std::string skip;  // why this machine cannot make the scene
  std::string procRoot = "/proc";
  std::function<void()> undo;
  ~Scene() {
    if (undo) undo();
  }
};

// Each way an open fails comes back as its kind, with the device, the
// holder's PID and name or the system's error where there are; and not one
// of them put a byte on the terminal.
TEST_F(HeldPortTest, EachFailureComesBackAsItsKind) {
  using Kind = os::PortFailureKind;
  testsupport::TempWorkingDir folder;
  WriteFile(folder.File("plain-file"), "x");
  ASSERT_TRUE(testsupport::MakeFifo(folder.File("fifo")));
  struct stat terminalNode {};
  ASSERT_EQ(::stat(terminal.Path().c_str(), &terminalNode), 0);
  const std::string path = terminal.Path();
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    Kind kind;
    std::function<std::string(Scene&)> set;  // gives the path the port's name stands for
    int error = 0;
    bool named = false;  // the failure names the holder's process
    int baud = 9600;
  };
  const Case cases[] = {
      {"a name for no device", Kind::NoDevice, [](Scene&) { return std::string(); }},
      {"a device file that is not there", Kind::NoDevice,
       [](Scene&) { return std::string("/dev/no-such-port"); }, ENOENT},
      {"a regular file", Kind::NotATerminal, [&](Scene&) { return folder.File("plain-file"); }},
      {"a FIFO", Kind::NotATerminal, [&](Scene&) { return folder.File("fifo"); }},
      {"a block device", Kind::NotATerminal,
       [&](Scene& scene) {
         if (!testsupport::MakeBlockDevice(folder.File("block")))
           scene.skip = std::string("no block device node: ") + std::strerror(errno);
         return folder.File("block");
       }},
      // Every process has /dev/null open: here none is looked at.
      {"a character device that is no terminal", Kind::NotATerminal,
       [&](Scene& scene) {
         std::filesystem::create_directory(folder.File("no-processes"));
         scene.procRoot = folder.File("no-processes");
         return std::string("/dev/null");
       },
       ENOTTY},
      // Every process has /dev/null open, which makes it no port held.
      {"/dev/null, held by every process", Kind::NotATerminal,
       [](Scene&) { return std::string("/dev/null"); }, ENOTTY},
      {"a node on a mount that opens no devices", Kind::PermissionDenied,
       [&](Scene& scene) {
         std::filesystem::create_directory(folder.File("nodev"));
         const std::string node = folder.File("nodev") + "/tty";
         scene.mounts = std::make_unique<testsupport::PrivateMountNamespace>();
         if (!scene.mounts->MountWithoutDevices(folder.File("nodev"))) {
           scene.skip = "no nodev mount: " + scene.mounts->Why();
         } else if (::mknod(node.c_str(), S_IFCHR | 0666, terminalNode.st_rdev) != 0) {
           scene.skip = std::string("no device node on the nodev mount: ") + std::strerror(errno);
         }
         return node;
       },
       EACCES},
      {"held by another set of ports of ours", Kind::HeldHere,
       [&](Scene& scene) {
         scene.otherPorts = PortsNamed({{"PTY", path}});
         if (!scene.otherPorts->Open(kPort, "PTY", kSettings)) scene.skip = "the other set did not open it";
         scene.pid = ::getpid();
         return path;
       }},
      {"our standard input", Kind::HeldHere,
       [&](Scene& scene) {
         scene.standardInput = std::make_unique<TerminalAsStandardInput>(path);
         if (!scene.standardInput->IsReady()) scene.skip = "no standard input on the terminal";
         scene.pid = ::getpid();
         return path;
       }},
      // /dev/tty stands for the controlling terminal, whichever it is.
      {"/dev/tty", Kind::HeldHere,
       [&](Scene& scene) {
         struct stat status {};
         if (::stat("/dev/tty", &status) != 0)
           scene.skip = std::string("no /dev/tty: ") + std::strerror(errno);
         scene.pid = ::getpid();
         return std::string("/dev/tty");
       }},
      // Without a list of processes no holder can be seen: held, as said.
      {"no /proc", Kind::HoldersUnseen,
       [&](Scene& scene) {
         scene.procRoot = folder.File("no-proc");
         return path;
       }},
      {"a lock of a live process", Kind::LockedByProcess,
       [&](Scene& scene) {
         scene.holder = std::make_unique<HolderProcess>("/dev/null");
         WriteFile(LockFile(), UucpContent(scene.holder->Pid()));
         scene.pid = scene.holder->Pid();
         return path;
       },
       0, true},
      {"a lock that names no process", Kind::LockedByProcess,
       [&](Scene&) {
         WriteFile(LockFile(), "garbage\n");
         return path;
       }},
      {"another process has it open", Kind::OpenInProcess,
       [&](Scene& scene) {
         scene.holder = std::make_unique<HolderProcess>(path);
         if (!scene.holder->Holds()) scene.skip = "the holder did not open it";
         scene.pid = scene.holder->Pid();
         return path;
       },
       0, true},
      // Root opens through TIOCEXCL and sees it set; anyone else is refused.
      {"another holder's exclusive open", Kind::HeldExclusively,
       [&](Scene& scene) {
         scene.claim.emplace(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
         if (::ioctl(scene.claim->Get(), TIOCEXCL) != 0) scene.skip = "no exclusive claim";
         // On a pseudo-terminal the claim would outlive the descriptor.
         scene.undo = [&scene] { ::ioctl(scene.claim->Get(), TIOCNXCL); };
         return path;
       },
       root ? 0 : EBUSY},
      {"another holder's flock", Kind::HeldExclusively,
       [&](Scene& scene) {
         scene.claim.emplace(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
         if (::flock(scene.claim->Get(), LOCK_EX | LOCK_NB) != 0) scene.skip = "no flock";
         return path;
       },
       EWOULDBLOCK},
      {"a speed the line does not have", Kind::SettingsRefused, [&](Scene&) { return path; }, 0, false,
       12345},
      {"no descriptor left", Kind::SystemError,
       [&](Scene& scene) {
         scene.descriptors = std::make_unique<DescriptorsUsedUp>(0);
         if (!scene.descriptors->IsReady()) scene.skip = "the descriptors could not be used up";
         return path;
       },
       EMFILE},
  };
  // A case this machine cannot set up is skipped, with its reason, once the others ran.
  std::vector<std::string> notSetUp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::PortFailure failure;
    bool opened = false;
    {
      Scene scene;
      const std::string device = c.set(scene);
      if (!scene.skip.empty()) {
        notSetUp.push_back(std::string(c.what) + ": " + scene.skip);
        continue;
      }
      auto ports = PortsNamed({{"PORT", device}}, {TestLockFolder(), scene.procRoot});
      os::LineSettings settings = kSettings;
      settings.baud = c.baud;
      opened = ports->Open(kPort, "PORT", settings);
      failure = ports->LastOpenFailure();
      EXPECT_EQ(failure.devicePath, device);
      EXPECT_FALSE(ports->IsOpen(kPort));
      EXPECT_EQ(failure.pid, scene.pid);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.error, c.error) << os::SystemErrorText(failure.error);
    EXPECT_EQ(!failure.processName.empty(), c.named) << failure.processName;
    EXPECT_EQ(terminal.Written(), "");
    std::filesystem::remove(LockFile());
  }
  if (!notSetUp.empty()) {
    std::string reasons;
    for (const std::string& reason : notSetUp) reasons += (reasons.empty() ? "" : "; ") + reason;
    GTEST_SKIP() << "cannot set up " << reasons;
  }
}

// A look for other holders that cannot be made counts as held: with one
// descriptor left /proc opens but no process's descriptors do, and a /proc
// that cannot be read tells nothing. Either way the terminal another
// process holds gets no byte.
TEST_F(HeldPortTest, AHolderLookThatFailsCountsAsHeld) {
  HolderProcess holder(terminal.Path());
  ASSERT_TRUE(holder.Holds());
  testsupport::TempWorkingDir folder;
  WriteFile(folder.File("plain-file"), "x");
  struct Case {
    const char* what;
    std::string procRoot;
    int descriptorsLeft;  // -1: as many as there are
    int error;
  };
  const Case cases[] = {
      {"one descriptor left", "/proc", 1, EMFILE},
      {"a /proc that is a file", folder.File("plain-file"), -1, ENOTDIR},
      {"a /proc below a file", folder.File("plain-file") + "/proc", -1, ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ports = PortsNamed({{"PTY", terminal.Path()}}, {TestLockFolder(), c.procRoot});
    bool opened = false;
    {
      std::optional<DescriptorsUsedUp> used;
      if (c.descriptorsLeft >= 0) {
        used.emplace(c.descriptorsLeft);
        ASSERT_TRUE(used->IsReady());
      }
      opened = ports->Open(kPort, "PTY", kSettings);
    }
    EXPECT_FALSE(opened);
    std::uint8_t identify = programmer_link::CmdIdentify;
    if (ports->IsOpen(kPort)) ports->Write(kPort, &identify, 1);
    EXPECT_EQ(terminal.Written(), "");
    EXPECT_EQ(ports->LastOpenFailure().kind, os::PortFailureKind::SystemError);
    EXPECT_EQ(ports->LastOpenFailure().error, c.error);
    EXPECT_FALSE(FileText(LockFile())) << "no lock file is left behind";
  }
}

// A search looks for other holders once, for every name at once, before
// its first open: its opens rely on that look until it ends, and an open
// after it looks again. The /proc tree is the test's own: process 4242 has
// the terminal open until the tree loses it.
TEST_F(HeldPortTest, ASearchLooksForHoldersOnceForAllItsNames) {
  PseudoTerminal free;
  ASSERT_FALSE(free.Path().empty());
  testsupport::TempWorkingDir proc;
  std::filesystem::create_directories(proc.Path() / "4242" / "fd");
  std::filesystem::create_symlink(terminal.Path(), proc.Path() / "4242" / "fd" / "3");
  auto ports = PortsNamed({{"HELD", terminal.Path()}, {"FREE", free.Path()}},
                          {TestLockFolder(), proc.Path().string()});
  ports->BeginSearch({"HELD", "FREE", "NONE"}, [] {});
  std::filesystem::remove_all(proc.Path() / "4242");
  EXPECT_FALSE(ports->Open(kPort, "HELD", kSettings));
  EXPECT_EQ(ports->LastOpenFailure().kind, os::PortFailureKind::OpenInProcess);
  EXPECT_EQ(ports->LastOpenFailure().pid, 4242);
  EXPECT_TRUE(ports->Open(kPort, "FREE", kSettings));
  ports->EndSearch();
  EXPECT_TRUE(ports->Open(kPort, "HELD", kSettings)) << "the look after the search finds no holder";
  EXPECT_EQ(terminal.Written(), "");
}

// After `exec` from a login on a serial line, that line is the operator's
// own terminal: as a port it is held by this process and gets no byte. The
// child that shows it starts a session of its own, whose first terminal
// opened becomes its controlling terminal (and is closed again, so that only
// that tie is left).
TEST_F(HeldPortTest, OurOwnControllingTerminalIsHeld) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ready = ::setsid() >= 0;
        int tie = ::open(terminal.Path().c_str(), O_RDWR | O_CLOEXEC);
        ready = ready && tie >= 0 && ::tcgetsid(tie) == ::getsid(0);
        if (tie >= 0) ::close(tie);
        auto ports = PortsNamed({{"PTY", terminal.Path()}});
        bool opened = ports->Open(kPort, "PTY", kSettings);
        os::PortFailure failure = ports->LastOpenFailure();
        std::uint8_t identify = programmer_link::CmdIdentify;
        if (opened) ports->Write(kPort, &identify, 1);
        std::string written = terminal.Written();
        std::fprintf(stderr, "session %d, opened %d, failure %d, %zu bytes written\n", ready, opened,
                     static_cast<int>(failure.kind), written.size());
        std::fflush(stderr);
        ::_exit(ready && !opened && failure.kind == os::PortFailureKind::HeldHere && written.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every devpts instance hands out the same numbers: a pseudo-terminal of
// another instance (another container's, another namespace's) with our
// terminal's number, held open by another process, is not ours, and our
// terminal opens. The other instance is mounted in a child's namespace of
// its own, which opens its terminals until it has that number.
TEST_F(HeldPortTest, APseudoTerminalOfAnotherDevptsWithTheSameNumberIsNotOurs) {
  const std::string path = terminal.Path();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  const int number = std::atoi(path.c_str() + std::strlen("/dev/pts/"));
  testsupport::TempWorkingDir folder;
  const std::string pts = folder.File("dev/pts");
  std::filesystem::create_directories(pts);
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    std::string why;
    std::string answer = "y";
    if (!testsupport::LeaveForPrivateMounts(&why)) {
      answer = "no private mounts: " + why;
    } else if (::mount("devpts", pts.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
      answer = std::string("no devpts of its own: ") + std::strerror(errno);
    } else {
      int slave = -1;
      for (int tries = 0; tries <= number && slave < 0; ++tries) {
        const int master = ::open((pts + "/ptmx").c_str(), O_RDWR | O_NOCTTY);
        int index = -1, unlock = 0;
        if (master < 0 || ::ioctl(master, TIOCGPTN, &index) != 0) break;
        if (index != number) continue;  // kept open, so that the next one has the next number
        if (::ioctl(master, TIOCSPTLCK, &unlock) == 0)
          slave = ::open((pts + "/" + std::to_string(number)).c_str(), O_RDWR | O_NOCTTY);
      }
      if (slave < 0) answer = "no terminal numbered " + std::to_string(number) + " in the other devpts";
    }
    [[maybe_unused]] ssize_t put = ::write(ready[1], answer.data(), answer.size());
    ::close(ready[1]);
    char end = 0;
    [[maybe_unused]] ssize_t got = ::read(hold[0], &end, 1);  // until the test is done
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char text[256];
  const ssize_t got = ::read(ready[0], text, sizeof text);
  ::close(ready[0]);
  const std::string answer = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : "no answer";
  bool opened = false;
  os::PortFailure failure;
  if (answer == "y") {
    auto ports = PortsNamed({{"PTY", path}});
    opened = ports->Open(kPort, "PTY", kSettings);
    failure = ports->LastOpenFailure();
  }
  ::close(hold[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (answer != "y") GTEST_SKIP() << answer;
  EXPECT_TRUE(opened) << "failure " << static_cast<int>(failure.kind) << ", PID " << failure.pid;
}

// Inside a user namespace of its own (`unshare -r`, a rootless container,
// the end-to-end tests' device namespace for an ordinary user), the look for
// holders cannot read the descriptors of any process outside it: a terminal
// held there by a process that took no lock, flock or exclusive flag cannot
// be told from a free one. The open then says how many processes it could
// not see into, so that the operator is told; outside, the same holder is
// seen and the port passed over, and no process goes uncounted as unseen.
TEST_F(HeldPortTest, InsideAUserNamespaceTheProcessesOutsideAreCountedUnseen) {
  HolderProcess holder(terminal.Path());
  ASSERT_TRUE(holder.Holds());
  {
    auto ports = PortsNamed({{"PTY", terminal.Path()}});
    ExpectPassedOver(*ports);
    EXPECT_EQ(ports->LastOpenFailure().kind, os::PortFailureKind::OpenInProcess);
  }
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(answer[0]);
    std::string told;
    if (std::string why; !testsupport::EnterUserNamespace(&why)) {
      told = "skip " + why;
    } else {
      auto ports = PortsNamed({{"PTY", terminal.Path()}});
      const bool opened = ports->Open(kPort, "PTY", kSettings);
      const os::PortFailure failure = ports->LastOpenFailure();
      ports->CloseAll();
      told = std::to_string(opened) + " " + std::to_string(static_cast<int>(failure.kind)) + " " +
             std::to_string(failure.unseenProcesses);
    }
    [[maybe_unused]] ssize_t put = ::write(answer[1], told.data(), told.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  char text[512] = {};
  const ssize_t got = ::read(answer[0], text, sizeof text - 1);
  ::close(answer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string told = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : "no answer";
  if (told.rfind("skip ", 0) == 0) GTEST_SKIP() << told.substr(5);
  int opened = -1, kind = -1, unseen = -1;
  ASSERT_EQ(std::sscanf(told.c_str(), "%d %d %d", &opened, &kind, &unseen), 3) << told;
  // No sound sign of such a holder exists from inside: had the look found
  // one, the port would not have opened.
  EXPECT_EQ(opened, 1) << "failure " << kind;
  EXPECT_GT(unseen, 0) << "the holder outside, at least, is not seen";
  EXPECT_EQ(terminal.Written(), "");
}

// A run killed on a pseudo-terminal leaves the line's exclusive flag set
// (it outlives the descriptor there) with no one holding the line: where
// the look for holders saw every process, that is said as it is. Anyone but
// root is refused at the open itself (EBUSY), where a flag left over cannot
// be told from the claim of a holder they may not look at.
TEST_F(HeldPortTest, AnExclusiveFlagNoOneHoldsIsSaidAsLeftOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root opens a line whose exclusive flag is set";
  int unreadable = 0;
  os::OtherProcessesHolding({}, "/proc", {}, &unreadable);
  struct stat node {};
  ASSERT_EQ(::stat(terminal.Path().c_str(), &node), 0);
  os::OtherProcessesHolding({os::DeviceToFindAt(node, terminal.Path())}, "/proc", {}, &unreadable);
  if (unreadable > 0) GTEST_SKIP() << unreadable << " processes' descriptors cannot be looked at here";
  {
    os::OwnedDescriptor claim(::open(terminal.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(claim.IsValid());
    ASSERT_EQ(::ioctl(claim.Get(), TIOCEXCL), 0);
  }
  auto ports = PortsNamed({{"PTY", terminal.Path()}});
  const bool opened = ports->Open(kPort, "PTY", kSettings);
  const os::PortFailure failure = ports->LastOpenFailure();
  os::OwnedDescriptor clear(::open(terminal.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (clear.IsValid()) ::ioctl(clear.Get(), TIOCNXCL);
  EXPECT_FALSE(opened);
  EXPECT_EQ(failure.kind, os::PortFailureKind::ExclusiveFlagLeft);
  EXPECT_EQ(terminal.Written(), "");
}

TEST(PortClaims, LockFileNamesAreTheDevicePathBelowDev) {
  testsupport::TempWorkingDir folder;
  std::filesystem::create_symlink("/dev/null", folder.File("link-to-null"));
  struct Case {
    std::string device;
    const char* name;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", "LCK..ttyUSB0"},
      {"/dev/pts/999", "LCK..pts_999"},
      {"/dev/null", "LCK..null"},
      {folder.File("link-to-null"), "LCK..null"},  // the device the link names
      {"/elsewhere/ttyS3", "LCK..ttyS3"},
  };
  for (const Case& c : cases) EXPECT_EQ(os::UucpLockFileName(c.device), c.name) << c.device;
}

// A /proc tree of the test's own: links in PID/fd name what each process has
// open. This process and the entries that are not PIDs are not others; a
// process whose fd folder cannot be read is not guessed at.
TEST(PortClaims, OtherProcessesFoundThroughTheirDescriptors) {
  testsupport::TempWorkingDir proc;
  auto process = [&](const std::string& pid, const char* target) {
    std::filesystem::create_directories(proc.Path() / pid / "fd");
    std::filesystem::create_symlink(target, proc.Path() / pid / "fd" / "3");
  };
  struct stat null {
  }, zero{}, terminal{};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  ASSERT_EQ(::stat("/dev/zero", &zero), 0);
  ASSERT_EQ(::stat("/dev/tty", &terminal), 0);
  process(std::to_string(::getpid()), "/dev/null");
  process("self", "/dev/null");
  process("thread-self", "/dev/null");
  std::filesystem::create_directories(proc.Path() / "77");
  WriteFile((proc.Path() / "77" / "fd").string(), "not a folder");
  process("4242", "/dev/zero");
  std::filesystem::create_symlink("/no/such/file", proc.Path() / "4242" / "fd" / "4");
  const std::string root = proc.Path().string();

  EXPECT_FALSE(os::OpenedByAnotherProcess(null.st_rdev, root));
  EXPECT_TRUE(os::OpenedByAnotherProcess(zero.st_rdev, root));
  EXPECT_FALSE(os::OpenedByAnotherProcess(terminal.st_rdev, root));
  EXPECT_TRUE(os::OpenedByAnotherProcess(zero.st_rdev, proc.File("absent"))) << "no /proc tells nothing";
  EXPECT_EQ(os::OtherProcessesUsing({zero.st_rdev}, proc.File("absent")).at(zero.st_rdev).kind,
            os::DeviceUser::Kind::Unseen);
}

// One look through a /proc tree of the test's own answers for every device
// at once: the other process that has each open, with its name where the
// tree gives one, or no one. Asked for a turn every 0 ms, the window system
// gets one after each process looked through.
TEST(PortClaims, OneLookAnswersForEveryDevice) {
  testsupport::TempWorkingDir proc;
  auto process = [&](const std::string& pid, const char* target, const char* name) {
    std::filesystem::create_directories(proc.Path() / pid / "fd");
    std::filesystem::create_symlink(target, proc.Path() / pid / "fd" / "3");
    if (name) WriteFile((proc.Path() / pid / "comm").string(), std::string(name) + "\n");
  };
  auto device = [](const char* path) {
    struct stat status {};
    EXPECT_EQ(::stat(path, &status), 0) << path;
    return status.st_rdev;
  };
  const dev_t zero = device("/dev/zero"), full = device("/dev/full"), null = device("/dev/null");
  process("100", "/dev/zero", "minicom");
  process("200", "/dev/full", nullptr);
  process("300", "/etc/hostname", "cat");
  process(std::to_string(::getpid()), "/dev/null", "us");
  int services = 0;
  auto users = os::OtherProcessesUsing({zero, full, null}, proc.Path().string(), {[&] { ++services; }, {}});
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[zero].kind, os::DeviceUser::Kind::OtherProcess);
  EXPECT_EQ(users[zero].pid, 100);
  EXPECT_EQ(users[zero].processName, "minicom");
  EXPECT_EQ(users[full].kind, os::DeviceUser::Kind::OtherProcess);
  EXPECT_EQ(users[full].pid, 200);
  EXPECT_EQ(users[full].processName, "");
  EXPECT_EQ(users[null].kind, os::DeviceUser::Kind::NoOne);
  EXPECT_EQ(services, 3);
}

}  // namespace
