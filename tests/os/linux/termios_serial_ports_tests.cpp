// What only the termios ports show, against programmer-emulator on a
// pseudo-terminal: the line settings, exclusive opening and the
// keep-what-you-had rule under links, the identify exchange through the link, and a
// terminal whose other side goes away in the middle of an exchange. Also
// the transfer loop that reads and writes, under each answer the system
// call can give, and what short transfers and a hung-up line give.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/discovery.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/linux/termios_serial_ports.h"
#include "os/posix/owned_descriptor.h"
#include "os/posix/port_transfer.h"
#include "tests/os/linux/pseudo_terminal.h"
#include "tests/support/emulator_process.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_link_host.h"

namespace {

constexpr int kPort = objects::kProgrammerPort;
using Bytes = std::vector<std::uint8_t>;
using testsupport::EmulatorProcess;

using porttest::Cook;
using porttest::PortsNamed;

int Turn(os::SerialPorts& ports, std::uint8_t byte) { return testsupport::Turn(ports, kPort, byte); }

class TermiosPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(emulator.TerminalPath().empty()) << EmulatorProcess::ToolPath();
    Cook(emulator.TerminalPath());
  }
  EmulatorProcess emulator;
};

TEST_F(TermiosPortsTest, OpensRawAt9600EightNoneOneWithoutFlowControl) {
  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  EXPECT_TRUE(ports->IsOpen(kPort));
  // Root passes TIOCEXCL, so a second descriptor can look at the settings.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look past the exclusive open";
  int fd = ::open(emulator.TerminalPath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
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

TEST_F(TermiosPortsTest, NamesWithoutATerminalFailAndLeaveNothingOpen) {
  auto ports =
      PortsNamed({{"NULL", "/dev/null"}, {"ABSENT", "/dev/no-such-port"}, {"FILE", "/etc/hostname"}});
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
TEST_F(TermiosPortsTest, OnlyAConfiguredConnectionReplacesTheHeldOne) {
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

TEST_F(TermiosPortsTest, APortAnotherHolderLockedDoesNotOpen) {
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
TEST_F(TermiosPortsTest, AHeldPortShutsOutOtherUsersUntilItIsClosed) {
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

// A host that went away in the middle of a dump, its last answer unread
// (as zarmek-cli ended by a signal): the next host's handshake gets its own
// answer, not that dump byte.
TEST_F(TermiosPortsTest, AnAnswerLeftUnreadBeforeTheOpenIsNotTakenForTheNextOne) {
  int left = ::open(emulator.TerminalPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(left, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(left, &t), 0);
  ::cfmakeraw(&t);
  ASSERT_EQ(::tcsetattr(left, TCSANOW, &t), 0);
  std::uint8_t byte = programmer_link::CmdDump, answer = 0;
  ASSERT_EQ(::write(left, &byte, 1), 1);
  ASSERT_EQ(::read(left, &answer, 1), 1);
  byte = programmer_link::HostAck;
  ASSERT_EQ(::write(left, &byte, 1), 1);
  pollfd answered{left, POLLIN, 0};
  ASSERT_EQ(::poll(&answered, 1, 10'000), 1) << "the emulator did not answer the acknowledgement";
  ::close(left);

  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  EXPECT_EQ(Turn(*ports, programmer_link::CmdIdentify), programmer_link::IdentifyReply);
}

TEST_F(TermiosPortsTest, ReadGivesUpWithinItsTimeOutWhenNothingComes) {
  auto ports = PortsNamed({{"PTY", emulator.TerminalPath()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  std::uint8_t buffer[4];
  EXPECT_EQ(ports->Read(kPort, buffer, 4), 0);
  EXPECT_EQ(ports->BytesOut(kPort), 0);
  ports->SetDtr(kPort, true);  // no modem lines on a terminal: ignored
  EXPECT_EQ(Turn(*ports, programmer_link::CmdIdentify), programmer_link::IdentifyReply);
}

// The link's own exchanges over termios ports handed to it. The counter is ticked by hand on polls that find
// nothing, once the test wants the time-out, so no test waits 3-4 s; ticks once a second of real time run
// only as a guard, so that a device that wrongly stays silent ends the exchange.
class LinkOverTerminalTest : public testsupport::FreshStateTest {
 protected:
  // Forwards to the termios ports and ticks on empty polls when asked.
  class TickingPorts : public os::SerialPorts {
   public:
    explicit TickingPorts(std::unique_ptr<os::SerialPorts> ports) : ports_(std::move(ports)) {}
    bool ticking = false;
    programmer_link::Link* link = nullptr;  // the link whose counter ticks
    bool Open(int n, const std::string& name, const os::LineSettings& s) override {
      return ports_->Open(n, name, s);
    }
    void Close(int n) override { ports_->Close(n); }
    void Renumber(int from, int to) override { ports_->Renumber(from, to); }
    bool IsOpen(int n) const override { return ports_->IsOpen(n); }
    int BytesIn(int n) override {
      int count = ports_->BytesIn(n);
      if (count != 1 && ticking && link) link->NoProgressTick();
      return count;
    }
    int BytesOut(int n) override { return ports_->BytesOut(n); }
    int Read(int n, std::uint8_t* b, int c) override { return ports_->Read(n, b, c); }
    int Write(int n, const std::uint8_t* b, int c) override { return ports_->Write(n, b, c); }
    void SetDtr(int n, bool on) override { ports_->SetDtr(n, on); }
    os::InputToWatch WatchedInput(int n) const override { return ports_->WatchedInput(n); }
    void CloseAll() override { ports_->CloseAll(); }

   private:
    std::unique_ptr<os::SerialPorts> ports_;
  };

  testsupport::RecordingLinkHost host;
  image::ChipBytes image = image::ErasedImage();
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
    TickingPorts ports(PortsNamed({{"PTY", device.TerminalPath()}}));
    programmer_link::Link link(ports, host, image);
    host.SetServiceHook(testsupport::TickEverySecond(link));
    ports.link = &link;
    ports.ticking = !c.answers;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << (c.options.empty() ? "programmer" : c.options[0]) << " run " << run);
      ASSERT_TRUE(ports.Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
      link.IdentifyProgrammer();
      EXPECT_EQ(link.OperationStatus(), c.status);
      if (c.answers) {
        EXPECT_LE(link.NoProgressTicks(), programmer_link::kNoProgressLimit);
      }
      EXPECT_EQ(ports.BytesIn(kPort), 0);
      ports.Close(kPort);
    }
  }
}

// The emulator goes away after dump byte 100: the counts turn -1, the sends
// stop waiting for the queue, and the dump ends with StatusNoAnswer.
TEST_F(LinkOverTerminalTest, TheOtherSideClosingMidExchangeEndsInNoAnswer) {
  EmulatorProcess device;
  ASSERT_FALSE(device.TerminalPath().empty());
  TickingPorts ports(PortsNamed({{"PTY", device.TerminalPath()}}));
  programmer_link::Link link(ports, host, image);
  host.SetServiceHook(testsupport::TickEverySecond(link));
  ports.link = &link;
  ASSERT_TRUE(ports.Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  link.SendCommandByte(programmer_link::CmdDump);
  link.SetNoProgressTicks(0);
  int received = 0;
  link.ReceiveLoop([&](std::uint8_t) {
    if (++received == 100) {
      device.Kill();
      ports.ticking = true;
    }
    link.SendDataByte(programmer_link::HostAck);
    return programmer_link::Exchange::GoesOn;
  });
  EXPECT_EQ(received, 100);
  EXPECT_EQ(link.OperationStatus(), programmer_link::StatusNoAnswer);
  EXPECT_EQ(ports.BytesIn(kPort), -1);
  EXPECT_EQ(ports.BytesOut(kPort), -1);
  link.SendCommandByte(programmer_link::CmdEnd);  // returns: nothing to wait for
  EXPECT_TRUE(ports.IsOpen(kPort));
  ports.Close(kPort);
}

// A pipe whose two ends close with it and do not block, as a port's
// descriptor does not.
struct Pipe {
  Pipe() : Pipe(Ends()) {}
  os::OwnedDescriptor readEnd, writeEnd;

 private:
  static std::array<int, 2> Ends() {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "cannot make a pipe";
    return ends;
  }
  explicit Pipe(std::array<int, 2> ends) : readEnd(ends[0]), writeEnd(ends[1]) {}
};

// The transfer loop under each answer the system call can give, both ways,
// on descriptors that are always ready (the two ends of a pipe with a byte
// in it), so that only the answers steer it.
TEST(PortTransfer, EachAnswerOfTheSystemCall) {
  struct Answer {
    ssize_t result;
    int error;
  };
  struct Case {
    const char* what;
    std::vector<Answer> answers;
    int moved;
    std::vector<int> offsets;  // where each call was asked to start
  };
  const Case cases[] = {
      {"all at once", {{4, 0}}, 4, {0}},
      {"short transfers add up", {{1, 0}, {2, 0}, {1, 0}}, 4, {0, 1, 3}},
      {"an interrupted call is made again", {{1, 0}, {-1, EINTR}, {3, 0}}, 4, {0, 1, 1}},
      {"a call that would wait is made again", {{-1, EAGAIN}, {4, 0}}, 4, {0, 0}},
      {"end of file ends it with what moved", {{2, 0}, {0, 0}}, 2, {0, 2}},
      {"a hung-up line ends it with what moved", {{1, 0}, {-1, EIO}}, 1, {0, 1}},
      {"an error before the first byte gives 0", {{-1, EBADF}}, 0, {0}},
  };
  const Pipe pipe;
  ASSERT_TRUE(pipe.readEnd.IsValid());
  ASSERT_EQ(::write(pipe.writeEnd.Get(), "x", 1), 1);
  for (auto [direction, fd] : {std::pair{os::TransferDirection::In, pipe.readEnd.Get()},
                               std::pair{os::TransferDirection::Out, pipe.writeEnd.Get()}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << (direction == os::TransferDirection::In ? "in: " : "out: ") << c.what);
      std::vector<int> offsets;
      auto call = [&](int done) -> ssize_t {
        offsets.push_back(done);
        if (offsets.size() > c.answers.size()) {
          ADD_FAILURE() << "a call past the script";
          errno = EIO;
          return -1;
        }
        const Answer& answer = c.answers[offsets.size() - 1];
        errno = answer.error;
        return answer.result;
      };
      EXPECT_EQ(os::Transfer(fd, direction, 4, {10000, 100}, call), c.moved);
      EXPECT_EQ(offsets, c.offsets);
    }
  }
}

// A line that never gets ready gives 0 when the time is up, after the one
// call that found it not ready; a byte already there is taken at once,
// however short the time.
TEST(PortTransfer, ALineThatStaysSilentGivesNothing) {
  const Pipe pipe;
  ASSERT_TRUE(pipe.readEnd.IsValid());
  const int fd = pipe.readEnd.Get();
  int calls = 0;
  std::uint8_t byte = 0;
  const auto readOne = [&](int) {
    ++calls;
    return ::read(fd, &byte, 1);
  };
  EXPECT_EQ(os::Transfer(fd, os::TransferDirection::In, 1, {0, 0}, readOne), 0);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(::write(pipe.writeEnd.Get(), "y", 1), 1);
  EXPECT_EQ(os::Transfer(fd, os::TransferDirection::In, 1, {0, 0}, readOne), 1);
  EXPECT_EQ(byte, 'y');
}

int gSignalSendsTo = -1;
void SendAByte(int) { (void)!::write(gSignalSendsTo, "s", 1); }

// A signal that interrupts the wait does not end the transfer: the byte its
// handler sends is still read. The timer signals this thread, the one that
// waits.
TEST(PortTransfer, ASignalDuringTheWaitDoesNotEndIt) {
  const Pipe pipe;
  ASSERT_TRUE(pipe.readEnd.IsValid());
  gSignalSendsTo = pipe.writeEnd.Get();
  struct sigaction handler {
  }, previous{};
  handler.sa_handler = SendAByte;
  ASSERT_EQ(::sigaction(SIGALRM, &handler, &previous), 0);
  sigevent toThisThread{};
  toThisThread.sigev_notify = SIGEV_THREAD_ID;
  toThisThread.sigev_signo = SIGALRM;
  toThisThread._sigev_un._tid = ::gettid();
  timer_t timer;
  ASSERT_EQ(::timer_create(CLOCK_MONOTONIC, &toThisThread, &timer), 0);
  itimerspec soon{};
  soon.it_value.tv_nsec = 50'000'000;
  ASSERT_EQ(::timer_settime(timer, 0, &soon, nullptr), 0);

  std::uint8_t byte = 0;
  const int fd = pipe.readEnd.Get();
  EXPECT_EQ(os::Transfer(fd, os::TransferDirection::In, 1, {60000, std::nullopt},
                         [&](int) { return ::read(fd, &byte, 1); }),
            1);
  EXPECT_EQ(byte, 's');
  ::timer_delete(timer);
  ::sigaction(SIGALRM, &previous, nullptr);
}

timer_t gStretchingTimer;
volatile sig_atomic_t gSignalsLeft = 0;
void CountDownSignals(int) {
  // The guard: a wait that every signal starts again would last as long as
  // the signals do; after the last one it ends, and the test fails instead
  // of hanging.
  gSignalsLeft = gSignalsLeft - 1;
  if (gSignalsLeft <= 0) {
    itimerspec stop{};
    ::timer_settime(gStretchingTimer, 0, &stop, nullptr);
  }
}

// Signals every 50 ms for up to 2 s do not stretch a 110 ms time-out: the
// wait before the first byte, and the interval after one that came.
TEST(PortTransfer, SignalsDoNotStretchTheTimeOuts) {
  struct Case {
    const char* what;
    os::TransferTimeOuts timeOuts;
    int waiting;  // bytes in the pipe before the transfer
    int moved;
  };
  const Case cases[] = {
      {"the total, nothing comes", {110, std::nullopt}, 0, 0},
      {"the interval after a byte", {60000, 110}, 1, 1},
  };
  struct sigaction handler {
  }, previous{};
  handler.sa_handler = CountDownSignals;
  ASSERT_EQ(::sigaction(SIGALRM, &handler, &previous), 0);
  sigevent toThisThread{};
  toThisThread.sigev_notify = SIGEV_THREAD_ID;
  toThisThread.sigev_signo = SIGALRM;
  toThisThread._sigev_un._tid = ::gettid();
  ASSERT_EQ(::timer_create(CLOCK_MONOTONIC, &toThisThread, &gStretchingTimer), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pipe pipe;
    ASSERT_TRUE(pipe.readEnd.IsValid());
    for (int i = 0; i < c.waiting; ++i) ASSERT_EQ(::write(pipe.writeEnd.Get(), "x", 1), 1);
    gSignalsLeft = 40;
    itimerspec every50ms{};
    every50ms.it_value.tv_nsec = every50ms.it_interval.tv_nsec = 50'000'000;
    ASSERT_EQ(::timer_settime(gStretchingTimer, 0, &every50ms, nullptr), 0);
    std::uint8_t bytes[4];
    const int fd = pipe.readEnd.Get();
    const auto started = std::chrono::steady_clock::now();
    const int moved = os::Transfer(fd, os::TransferDirection::In, 4, c.timeOuts,
                                   [&](int done) { return ::read(fd, bytes + done, 4 - done); });
    const auto took = std::chrono::steady_clock::now() - started;
    itimerspec stop{};
    ::timer_settime(gStretchingTimer, 0, &stop, nullptr);
    EXPECT_EQ(moved, c.moved);
    EXPECT_GT(gSignalsLeft, 0) << "the wait lasted as long as the signals";
    EXPECT_LT(took, std::chrono::seconds(1));
  }
  ::timer_delete(gStretchingTimer);
  ::sigaction(SIGALRM, &previous, nullptr);
}

// What Read and Write give on a terminal of the test's own: the bytes that
// came when fewer came than were asked for; the bytes that fit when the
// line takes no more within the write time-out; nothing once it hung up.
TEST(TermiosTransfer, ShortTransfersAndAHungUpLine) {
  porttest::PseudoTerminal terminal;
  ASSERT_FALSE(terminal.Path().empty());
  auto ports = PortsNamed({{"PTY", terminal.Path()}});
  os::LineSettings settings = programmer_link::kProgrammerLineSettings;
  settings.writePerByteMs = 0;  // a full line ends the write at once
  settings.writeConstantMs = 0;
  settings.readConstantMs = 10000;  // a read waits long for its first byte
  ASSERT_TRUE(ports->Open(kPort, "PTY", settings));

  terminal.Send("AB");
  std::uint8_t in[4] = {};
  EXPECT_EQ(ports->Read(kPort, in, 4), 2);
  EXPECT_EQ(Bytes(in, in + 2), (Bytes{'A', 'B'}));

  // A read of an empty line waits for the byte that comes, rather than
  // taking the empty line for its end.
  std::thread sender([&terminal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    terminal.Send("C");
  });
  EXPECT_EQ(ports->Read(kPort, in, 1), 1);
  sender.join();
  EXPECT_EQ(in[0], 'C');

  const Bytes out(1 << 20, 0x55);
  const int fitted = ports->Write(kPort, out.data(), static_cast<int>(out.size()));
  EXPECT_GT(fitted, 0);
  EXPECT_LT(fitted, static_cast<int>(out.size()));
  EXPECT_EQ(terminal.Written(fitted), std::string(fitted, 0x55));

  terminal.HangUp();
  EXPECT_EQ(ports->Read(kPort, in, 4), 0);
  EXPECT_EQ(ports->Write(kPort, out.data(), 4), 0);
  EXPECT_EQ(ports->BytesIn(kPort), -1);
}

// A queue count that fails gives -1 and keeps the system's error for whoever
// asks: a hung-up line says EIO.
TEST(TermiosTransfer, ACountThatFailsKeepsItsError) {
  porttest::PseudoTerminal terminal;
  ASSERT_FALSE(terminal.Path().empty());
  auto ports = PortsNamed({{"PTY", terminal.Path()}});
  ASSERT_TRUE(ports->Open(kPort, "PTY", programmer_link::kProgrammerLineSettings));
  EXPECT_EQ(ports->BytesIn(kPort), 0);
  EXPECT_EQ(ports->LastCountError(kPort), 0);
  terminal.HangUp();
  EXPECT_EQ(ports->BytesIn(kPort), -1);
  EXPECT_EQ(ports->LastCountError(kPort), EIO);
  EXPECT_EQ(ports->BytesOut(kPort), -1);
  EXPECT_EQ(ports->LastCountError(kPort), EIO);
  EXPECT_EQ(ports->LastCountError(kPort + 1), 0) << "a number without a connection";
}

}  // namespace
