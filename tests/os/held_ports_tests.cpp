// Ports that another process holds are passed over before anything is
// written or configured, whether the holder took a lock or not; a port we
// close is left with the line it was found with; and the claims themselves
// (lock file names, lock files, other processes' descriptors) against
// folders of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "link/protocol.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/linux/port_claims.h"
#include "tests/os/pseudo_terminal.h"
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

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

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
    ports->Close(kPort);
    EXPECT_EQ(LineOf(terminal.Path()), found);
  }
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
      {"a new connection on the number", [](auto& ports) { ASSERT_TRUE(ports->Open(kPort, "OTHER", kSettings)); }},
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
  struct stat null {}, zero {}, terminal {};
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
  EXPECT_FALSE(os::OpenedByAnotherProcess(zero.st_rdev, proc.File("absent")));
}

}  // namespace
