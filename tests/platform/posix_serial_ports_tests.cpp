// The termios ports against programmer-emulator on a pseudo-terminal: the
// line settings, exclusive opening and the keep-what-you-had rule, all 256
// byte values both ways, the identify exchange through the link, and a
// terminal whose other side goes away in the middle of an exchange.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/discovery.h"
#include "link/serial_link.h"
#include "platform/objects.h"
#include "platform/posix_serial_ports.h"
#include "tests/platform/pseudo_terminal.h"
#include "tests/support/emulator_process.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_link_host.h"

namespace {

constexpr int kPort = platform::kProgrammerPort;
using Bytes = std::vector<std::uint8_t>;
using testsupport::EmulatorProcess;

using porttest::Cook;
using porttest::PortsNamed;

int Turn(platform::SerialPorts& ports, std::uint8_t byte) { return testsupport::Turn(ports, kPort, byte); }

class PosixPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(emulator.TerminalPath().empty()) << EmulatorProcess::ToolPath();
    Cook(emulator.TerminalPath());
  }
  EmulatorProcess emulator;
};

TEST_F(PosixPortsTest, OpensRawAt9600EightNoneOneWithoutFlowControl) {
  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  EXPECT_TRUE(ports->IsOpen(kPort));
  // Root passes TIOCEXCL, so a second descriptor can look at the settings.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look past the exclusive open";
  int fd = ::open(emulator.TerminalPath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t {};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(::cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(PosixPortsTest, NamesWithoutATerminalFailAndLeaveNothingOpen) {
  auto ports = PortsNamed({{"NULL", "/dev/null"}, {"ABSENT", "/dev/no-such-port"}, {"FILE", "/etc/hostname"}});
  for (const char* name : {"NULL", "ABSENT", "FILE", "UNKNOWN"}) {
    EXPECT_FALSE(ports->Open(kPort, name, programmer_link::kProgrammerLineSettings)) << name;
    EXPECT_FALSE(ports->IsOpen(kPort)) << name;
  }
  EXPECT_EQ(ports->BytesIn(kPort), 0);
  EXPECT_EQ(ports->BytesOut(kPort), 0);
  std::uint8_t byte = 0x01;
  EXPECT_EQ(ports->Write(kPort, &byte, 1), 0);
  EXPECT_EQ(ports->Read(kPort, &byte, 1), 0);
}

// A failed open keeps what the number held; a successful one replaces it
// and lets the old device go.
TEST_F(PosixPortsTest, OnlyAConfiguredConnectionReplacesTheHeldOne) {
  EmulatorProcess second;
  ASSERT_FALSE(second.TerminalPath().empty());
  auto ports = PortsNamed({{"A", emulator.TerminalPath()},
                           {"A-AGAIN", emulator.TerminalPath()},
                           {"B", second.TerminalPath()},
                           {"ABSENT", "/dev/no-such-port"}});
  ASSERT_TRUE(ports->Open(kPort, "A", programmer_link::kProgrammerLineSettings));
  // The same device under the same or another name: this process holds it.
  EXPECT_FALSE(ports->Open(kPort, "A", programmer_link::kProgrammerLineSettings));
  EXPECT_FALSE(ports->Open(kPort + 1, "A-AGAIN", programmer_link::kProgrammerLineSettings));
  EXPECT_FALSE(ports->Open(kPort, "ABSENT", programmer_link::kProgrammerLineSettings));
  EXPECT_FALSE(ports->IsOpen(kPort + 1));
  ASSERT_TRUE(ports->IsOpen(kPort));
  EXPECT_EQ(Turn(*ports, programmer_link::CmdIdentify), programmer_link::IdentifyReply);

  ASSERT_TRUE(ports->Open(kPort, "B", programmer_link::kProgrammerLineSettings));
  EXPECT_EQ(Turn(*ports, programmer_link::CmdIdentify), programmer_link::IdentifyReply);
  int fd = ::open(emulator.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the replaced connection still holds A";
  ::close(fd);
}

TEST_F(PosixPortsTest, APortAnotherHolderLockedDoesNotOpen) {
  int fd = ::open(emulator.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  EXPECT_FALSE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  EXPECT_FALSE(ports->IsOpen(kPort));
  ::close(fd);
  EXPECT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
}

// Whether a process of another user (nobody) can open the terminal.
bool OpensAsAnotherUser(const std::string& path) {
  std::string command =
      "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'exec 3<>\"$0\"' " + path + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// TIOCEXCL keeps out everyone but root while the port is held, and is given
// up on close: on a pseudo-terminal it would otherwise outlive the descriptor
// and shut out the application's own next open, when it runs without root.
TEST_F(PosixPortsTest, AHeldPortShutsOutOtherUsersUntilItIsClosed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
  ASSERT_EQ(::chmod(emulator.TerminalPath().c_str(), 0666), 0);
  ASSERT_TRUE(OpensAsAnotherUser(emulator.TerminalPath()));
  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  EXPECT_FALSE(OpensAsAnotherUser(emulator.TerminalPath()));
  ports->Close(kPort);
  EXPECT_TRUE(OpensAsAnotherUser(emulator.TerminalPath()));
}

// All 256 values out as image bytes of a programming run (answered one by
// one, so none is lost or added), and back in the dump that follows.
TEST_F(PosixPortsTest, AllByteValuesPassBothWaysUnaltered) {
  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  Bytes image(image::kChipSize);
  for (int a = 0; a < image::kChipSize; ++a) image[a] = static_cast<std::uint8_t>(a * 37 + a / 256);
  ASSERT_EQ(Turn(*ports, programmer_link::CmdProgram), programmer_link::DeviceAck);
  for (int a = 0; a < image::kChipSize; ++a) ASSERT_EQ(Turn(*ports, image[a]), programmer_link::DeviceAck) << a;
  std::uint8_t end = programmer_link::CmdEnd;
  ASSERT_EQ(ports->Write(kPort, &end, 1), 1);

  Bytes dump;
  int answer = Turn(*ports, programmer_link::CmdDump);
  while (answer >= 0) {
    dump.push_back(static_cast<std::uint8_t>(answer));
    if (dump.size() == programmer_link::kDumpBytes) break;
    answer = Turn(*ports, programmer_link::HostAck);
  }
  ASSERT_EQ(dump.size(), static_cast<std::size_t>(programmer_link::kDumpBytes));
  EXPECT_EQ(Bytes(dump.begin(), dump.begin() + image::kChipSize), image);
  EXPECT_EQ(Bytes(dump.begin() + image::kChipSize, dump.end()), image);
  ASSERT_EQ(ports->Write(kPort, &end, 1), 1);
  EXPECT_EQ(ports->BytesIn(kPort), 0);
}

TEST_F(PosixPortsTest, ReadGivesUpWithinItsTimeOutWhenNothingComes) {
  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  std::uint8_t buffer[4];
  EXPECT_EQ(ports->Read(kPort, buffer, 4), 0);
  EXPECT_EQ(ports->BytesOut(kPort), 0);
  ports->SetDtr(kPort, true);  // no modem lines on a terminal: ignored
  EXPECT_EQ(Turn(*ports, programmer_link::CmdIdentify), programmer_link::IdentifyReply);
}

// The link's own exchanges over termios ports, installed as the process's
// ports. The counter is ticked by hand on polls that find nothing, once the
// test wants the time-out, so no test waits 3-4 s; ticks once a second of
// real time run only as a guard, so that a device that wrongly stays silent
// ends the exchange.
class LinkOverTerminalTest : public testsupport::FreshStateTest {
 protected:
  LinkOverTerminalTest() { host->SetServiceHook(testsupport::TickEverySecond()); }

  // Forwards to the termios ports and ticks on empty polls when asked.
  class TickingPorts : public platform::SerialPorts {
   public:
    explicit TickingPorts(std::unique_ptr<platform::SerialPorts> ports) : ports_(std::move(ports)) {}
    bool ticking = false;
    bool Open(int n, const std::string& name, const platform::LineSettings& s) override {
      return ports_->Open(n, name, s);
    }
    void Close(int n) override { ports_->Close(n); }
    bool IsOpen(int n) const override { return ports_->IsOpen(n); }
    int BytesIn(int n) override {
      int count = ports_->BytesIn(n);
      if (count != 1 && ticking) programmer_link::NoProgressTick();
      return count;
    }
    int BytesOut(int n) override { return ports_->BytesOut(n); }
    int Read(int n, std::uint8_t* b, int c) override { return ports_->Read(n, b, c); }
    int Write(int n, const std::uint8_t* b, int c) override { return ports_->Write(n, b, c); }
    void SetDtr(int n, bool on) override { ports_->SetDtr(n, on); }
    int InputDescriptor(int n) const override { return ports_->InputDescriptor(n); }
    void CloseAll() override { ports_->CloseAll(); }

   private:
    std::unique_ptr<platform::SerialPorts> ports_;
  };

  void Install(const std::string& terminal) {
    auto ports = std::make_unique<TickingPorts>(PortsNamed({{"PTY", terminal}}));
    ticking_ = ports.get();
    previous_ = platform::InstallPorts(std::move(ports));
    programmer_link::SetNoProgressTicks(0);
    programmer_link::SetOperationStatus(programmer_link::StatusOk);
  }
  ~LinkOverTerminalTest() override {
    if (ticking_) platform::InstallPorts(std::move(previous_));
  }

  testsupport::InstalledRecordingHost host;
  TickingPorts* ticking_ = nullptr;
  std::unique_ptr<platform::SerialPorts> previous_;
};

// The handshake against the programmer, against another reply, and against
// a device that stays silent; the port closed and opened again between runs.
// An answered handshake ends in its handler, well before the time-out.
TEST_F(LinkOverTerminalTest, IdentifyExchange) {
  struct Case {
    std::vector<std::string> options;
    programmer_link::Status status;
    bool answers;
  };
  const Case cases[] = {
      {{}, programmer_link::StatusOk, true},
      {{"--identify-reply", "0x7A"}, programmer_link::StatusNoAnswer, true},
      {{"--silent-after", "0"}, programmer_link::StatusNoAnswer, false},
  };
  for (const Case& c : cases) {
    EmulatorProcess device(c.options);
    ASSERT_FALSE(device.TerminalPath().empty());
    Install(device.TerminalPath());
    ticking_->ticking = !c.answers;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << (c.options.empty() ? "programmer" : c.options[0]) << " run " << run);
      ASSERT_TRUE(platform::Ports().Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
      programmer_link::IdentifyProgrammer();
      EXPECT_EQ(programmer_link::OperationStatus(), c.status);
      if (c.answers) {
        EXPECT_LE(programmer_link::NoProgressTicks(), programmer_link::kNoProgressLimit);
      }
      EXPECT_EQ(platform::Ports().BytesIn(kPort), 0);
      platform::Ports().Close(kPort);
    }
    platform::InstallPorts(std::move(previous_));
    ticking_ = nullptr;
  }
}

// The emulator goes away after dump byte 100: the counts turn -1, the sends
// stop waiting for the queue, and the dump ends with StatusNoAnswer.
TEST_F(LinkOverTerminalTest, TheOtherSideClosingMidExchangeEndsInNoAnswer) {
  EmulatorProcess device;
  ASSERT_FALSE(device.TerminalPath().empty());
  Install(device.TerminalPath());
  ASSERT_TRUE(platform::Ports().Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  programmer_link::SendCommandByte(programmer_link::CmdDump);
  programmer_link::SetNoProgressTicks(0);
  int received = 0;
  programmer_link::ReceiveLoop([&](std::uint8_t) {
    if (++received == 100) {
      device.Kill();
      ticking_->ticking = true;
    }
    programmer_link::SendDataByte(programmer_link::HostAck);
    return programmer_link::Exchange::GoesOn;
  });
  EXPECT_EQ(received, 100);
  EXPECT_EQ(programmer_link::OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(platform::Ports().BytesIn(kPort), -1);
  EXPECT_EQ(platform::Ports().BytesOut(kPort), -1);
  programmer_link::SendCommandByte(programmer_link::CmdEnd);  // returns: nothing to wait for
  EXPECT_TRUE(platform::Ports().IsOpen(kPort));
  platform::Ports().Close(kPort);
}

}  // namespace
