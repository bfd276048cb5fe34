// What only the Win32 ports show (with the pending read as the input watch,
// as the program has them, unless a test says otherwise), against
// programmer-emulator, which the test's prefix maps to COM33
// (tests/os/windows/run_with_emulator.sh): the device paths of the names,
// the event an event wait watches under each way of watching, the line put
// back at close, a device path as a name, the system's error words and the
// termination. What every system's ports do is the contract suite's
// (tests/os/serial_ports_contract_tests.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "os/port_names.h"
#include "os/system_error.h"
#include "os/system_serial_ports.h"
#include "os/termination.h"
#include "os/wait.h"
#include "os/windows/win32_serial_ports.h"

namespace {

constexpr int kPort = 15;
constexpr std::uint8_t kCmdIdentify = 0x01;
constexpr std::uint8_t kIdentifyReply = 0x7B;
const char* const kEmulatorName = "COM33";

os::LineSettings ProgrammerLine() { return os::LineSettings{}; }

// Polls the input count as the link does, for at most two seconds.
int WaitForBytes(os::SerialPorts& ports, int wanted) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int count = 0;
  while ((count = ports.BytesIn(kPort)) < wanted && std::chrono::steady_clock::now() < deadline) ::Sleep(1);
  return count;
}

TEST(SystemErrorText, GivesTheSystemsWordsWithoutTheLineBreak) {
  const std::string text = os::SystemErrorText(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '.');
  EXPECT_NE(text, os::SystemErrorText(ERROR_FILE_NOT_FOUND));
}

TEST(ComNameToDevicePath, GivesTheDeviceNamespacePathOfComOneToTwoHundredFiftyFive) {
  struct Case {
    const char* name;
    const wchar_t* path;
  } cases[] = {
      {"COM1", L"\\\\.\\COM1"},
      {"COM9", L"\\\\.\\COM9"},
      {"COM10", L"\\\\.\\COM10"},
      {"COM33", L"\\\\.\\COM33"},
      {"COM255", L"\\\\.\\COM255"},
      {"COM0", L""},
      {"COM256", L""},
      {"COM01", L""},
      {"com3", L""},
      {"COM", L""},
      {"COM3 ", L""},
      {" COM3", L""},
      {"COM1000", L""},
      {"LPT1", L""},
      {"COM-1", L""},
      {"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(os::ComNameToDevicePath(c.name), c.path) << c.name;
}

class Win32PortsTest : public ::testing::Test {
 protected:
  void MakePorts(os::InputWatch watch = os::InputWatch::PendingRead) {
    ports = os::MakeWin32SerialPorts(
        os::ComNameToDevicePath, [this](void*, bool on) { dtrCalls.push_back(on); }, watch);
  }
  void SetUp() override { MakePorts(); }

  // One identify handshake; gives the answer, or -1 when none came.
  int Identify() {
    ports->SetDtr(kPort, false);
    std::uint8_t command = kCmdIdentify;
    EXPECT_EQ(ports->Write(kPort, &command, 1), 1);
    if (WaitForBytes(*ports, 1) != 1) return -1;
    std::uint8_t answer = 0;
    if (ports->Read(kPort, &answer, 1) != 1) return -1;
    ports->SetDtr(kPort, true);
    return answer;
  }

  std::unique_ptr<os::SerialPorts> ports;
  std::vector<bool> dtrCalls;
};

// Windows ends a pending WaitCommEvent when a byte arrives. Wine's driver
// aborts it at once on a pseudo-terminal: the ports then watch nothing for
// that connection, and the event wait runs its short time.
TEST_F(Win32PortsTest, TheWatchedEventWakesForTheAnswerOrIsGivenUpWhenTheDriverAbortsIt) {
  MakePorts(os::InputWatch::CommEvent);
  ASSERT_TRUE(ports->Open(kPort, kEmulatorName, ProgrammerLine()));
  os::InputToWatch watched = ports->WatchedInput(kPort);
  ASSERT_TRUE(watched.IsSet());
  HANDLE event = reinterpret_cast<HANDLE>(watched.handle);
  if (::WaitForSingleObject(event, 100) == WAIT_OBJECT_0) {
    std::printf(
        "NOTE: the driver ended WaitCommEvent with nothing received (Wine on a pseudo-terminal);"
        " the wake-up on EV_RXCHAR shows only on Windows\n");
    EXPECT_FALSE(ports->WatchedInput(kPort).IsSet());
    EXPECT_FALSE(ports->WatchedInput(kPort).IsSet());
    EXPECT_EQ(Identify(), kIdentifyReply);
    return;
  }
  ports->SetDtr(kPort, false);
  std::uint8_t command = kCmdIdentify;
  ASSERT_EQ(ports->Write(kPort, &command, 1), 1);
  EXPECT_EQ(::WaitForSingleObject(event, 2000), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_EQ(WaitForBytes(*ports, 1), 1);
  // Asked again with the byte still there: signalled at once.
  EXPECT_EQ(ports->WatchedInput(kPort), watched);
  EXPECT_EQ(::WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  std::uint8_t answer = 0;
  ASSERT_EQ(ports->Read(kPort, &answer, 1), 1);
  EXPECT_EQ(answer, kIdentifyReply);
  // Read: armed again, and quiet.
  ports->WatchedInput(kPort);
  EXPECT_EQ(::WaitForSingleObject(event, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  ports->Close(kPort);
  EXPECT_FALSE(ports->WatchedInput(kPort).IsSet());
}

// The watch by a pending read of one byte: the event wakes for the answer,
// the byte the read took counts as received and is the one read, and the
// next watch is quiet until the next answer.
TEST_F(Win32PortsTest, APendingReadWakesForTheAnswerAndItsByteIsReadFirst) {
  ASSERT_TRUE(ports->Open(kPort, kEmulatorName, ProgrammerLine()));
  for (int turn = 0; turn < 3; ++turn) {
    os::InputToWatch watched = ports->WatchedInput(kPort);
    ASSERT_TRUE(watched.IsSet());
    HANDLE event = reinterpret_cast<HANDLE>(watched.handle);
    EXPECT_EQ(::WaitForSingleObject(event, 50), static_cast<DWORD>(WAIT_TIMEOUT)) << "turn " << turn;
    ports->SetDtr(kPort, false);
    std::uint8_t command = kCmdIdentify;
    ASSERT_EQ(ports->Write(kPort, &command, 1), 1);
    EXPECT_EQ(::WaitForSingleObject(event, 2000), static_cast<DWORD>(WAIT_OBJECT_0)) << "turn " << turn;
    EXPECT_EQ(WaitForBytes(*ports, 1), 1);
    // Watched again before the read: signalled at once, for the byte held.
    EXPECT_EQ(ports->WatchedInput(kPort), watched);
    EXPECT_EQ(::WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(ports->BytesIn(kPort), 1);
    std::uint8_t answer[2] = {};
    EXPECT_EQ(ports->Read(kPort, answer, 1), 1);
    EXPECT_EQ(answer[0], kIdentifyReply) << "turn " << turn;
    EXPECT_EQ(ports->BytesIn(kPort), 0);
  }
  // Closed with a read pending: nothing is left watched.
  ports->WatchedInput(kPort);
  ports->Close(kPort);
  EXPECT_FALSE(ports->WatchedInput(kPort).IsSet());
  // And the port opens again.
  ASSERT_TRUE(ports->Open(kPort, kEmulatorName, ProgrammerLine()));
  EXPECT_EQ(Identify(), kIdentifyReply);
}

// A read or write that ends queues no completion packet: the port has no
// completion port of its own, and under Wine each packet is one more call
// to the wine server at every byte. A completion port tied to the port's
// handle here stays empty over handshakes, with the pending read watched
// and ended in each.
TEST_F(Win32PortsTest, ReadsAndWritesQueueNoCompletionPacket) {
  HANDLE port = nullptr;
  ports = os::MakeWin32SerialPorts(os::ComNameToDevicePath,
                                   [&port](void* handle, bool) { port = static_cast<HANDLE>(handle); });
  ASSERT_TRUE(ports->Open(kPort, kEmulatorName, ProgrammerLine()));
  ASSERT_EQ(Identify(), kIdentifyReply);
  ASSERT_NE(port, nullptr);
  HANDLE completions = ::CreateIoCompletionPort(port, nullptr, 1, 0);
  ASSERT_NE(completions, nullptr) << ::GetLastError();
  for (int i = 0; i < 5; ++i) {
    ports->WatchedInput(kPort);
    ASSERT_EQ(Identify(), kIdentifyReply) << "handshake " << i;
  }
  ports->WatchedInput(kPort);
  ports->Close(kPort);
  DWORD moved = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  EXPECT_FALSE(::GetQueuedCompletionStatus(completions, &moved, &key, &overlapped, 0));
  EXPECT_EQ(overlapped, nullptr);
  ::CloseHandle(completions);
}

// Every watch runs the same handshakes and dump.
class Win32PortsWatchTest : public Win32PortsTest, public ::testing::WithParamInterface<os::InputWatch> {
 protected:
  void SetUp() override { MakePorts(GetParam()); }
};

TEST_P(Win32PortsWatchTest, HandshakesWithAWatchAskedForBeforeEachWait) {
  ASSERT_TRUE(ports->Open(kPort, kEmulatorName, ProgrammerLine()));
  for (int i = 0; i < 20; ++i) {
    ports->WatchedInput(kPort);
    ASSERT_EQ(Identify(), kIdentifyReply) << "handshake " << i;
    ports->WatchedInput(kPort);
  }
  EXPECT_EQ(ports->BytesIn(kPort), 0);
}

INSTANTIATE_TEST_SUITE_P(Watches, Win32PortsWatchTest,
                         ::testing::Values(os::InputWatch::CommEvent, os::InputWatch::PendingRead,
                                           os::InputWatch::None));

TEST_F(Win32PortsTest, WithoutAWatchNothingIsWatched) {
  MakePorts(os::InputWatch::None);
  ASSERT_TRUE(ports->Open(kPort, kEmulatorName, ProgrammerLine()));
  EXPECT_FALSE(ports->WatchedInput(kPort).IsSet());
  EXPECT_EQ(Identify(), kIdentifyReply);
}

// The line the port had before it was opened comes back when it closes,
// whatever the programmer's line was in between. (A pseudo-terminal keeps
// only the speed of a frame, and Wine keeps time-outs per handle, so the
// speed is what shows here; that the time-outs come back too only Windows
// shows.)
TEST_F(Win32PortsTest, AClosedPortGetsBackTheSpeedItWasFoundWith) {
  HANDLE raw =
      ::CreateFileW(L"\\\\.\\COM33", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  DCB before{};
  before.DCBlength = sizeof(before);
  ASSERT_TRUE(::GetCommState(raw, &before));
  before.BaudRate = 4800;
  ASSERT_TRUE(::SetCommState(raw, &before));
  ::CloseHandle(raw);

  ASSERT_TRUE(ports->Open(kPort, kEmulatorName, ProgrammerLine()));
  // The programmer's line while open: 9600 baud, and the handshake passes.
  HANDLE second =
      ::CreateFileW(L"\\\\.\\COM33", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (second != INVALID_HANDLE_VALUE) {
    std::printf(
        "NOTE: a second open of a port opened with share mode 0 succeeded (Wine does not enforce"
        " the share mode); on Windows it fails with access denied\n");
    DCB open{};
    open.DCBlength = sizeof(open);
    ASSERT_TRUE(::GetCommState(second, &open));
    EXPECT_EQ(open.BaudRate, 9600u);
    EXPECT_EQ(open.ByteSize, 8);
    EXPECT_FALSE(open.fOutxCtsFlow);
    EXPECT_FALSE(open.fOutX);
    EXPECT_FALSE(open.fInX);
    ::CloseHandle(second);
  } else {
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(Identify(), kIdentifyReply);
  ports->Close(kPort);

  raw = ::CreateFileW(L"\\\\.\\COM33", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  DCB after{};
  after.DCBlength = sizeof(after);
  ASSERT_TRUE(::GetCommState(raw, &after));
  EXPECT_EQ(after.BaudRate, 4800u);
  after.BaudRate = 9600;
  ::SetCommState(raw, &after);
  ::CloseHandle(raw);
}

}  // namespace

namespace {

// Told to end: the first signal counts, and the event an event wait
// watches is signalled from then on, until it is forgotten.
TEST(Termination, TheFirstSignalIsKeptAndItsEventStaysSignalledUntilForgotten) {
  os::InstallTerminationHandlers();
  os::InputToWatch input = os::TerminationInput();
  ASSERT_TRUE(input.IsSet());
  HANDLE event = reinterpret_cast<HANDLE>(input.handle);
  os::ForgetTermination();
  EXPECT_EQ(os::PendingTermination(), 0);
  EXPECT_EQ(::WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  struct Case {
    int raised;
    int pending;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGBREAK, SIGINT}};
  for (const Case& c : cases) {
    std::raise(c.raised);
    EXPECT_EQ(os::PendingTermination(), c.pending) << c.raised;
    EXPECT_EQ(os::TerminationExitCode(), 128 + c.pending);
    EXPECT_EQ(::WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // A second one changes nothing; the handler stays for the next.
    std::raise(SIGTERM);
    EXPECT_EQ(os::PendingTermination(), c.pending);
    os::ForgetTermination();
    EXPECT_EQ(os::PendingTermination(), 0);
    EXPECT_EQ(::WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  // A wait without a window system ends on it.
  std::raise(SIGINT);
  const os::InputToWatch watched[] = {{}, input};
  EXPECT_TRUE(os::WaitForInput(watched, 2000));
  os::ForgetTermination();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(os::WaitForInput(watched, 30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

TEST(DevicePaths, ComNamesAndTheirDevicePathsBothWays) {
  EXPECT_EQ(os::DevicePathOf("COM7"), "\\\\.\\COM7");
  EXPECT_EQ(os::DevicePathOf("COM0"), "");
  EXPECT_EQ(os::ComNameOf("\\\\.\\COM7"), "COM7");
  EXPECT_EQ(os::ComNameOf("\\\\.\\com12"), "COM12");
  EXPECT_EQ(os::ComNameOf("COM255"), "COM255");
  EXPECT_EQ(os::ComNameOf("\\\\.\\CNCA0"), "");
  EXPECT_EQ(os::ComNameOf("/dev/ttyUSB0"), "");
  // A device path is a name too, for a command line.
  auto ports = os::MakeSystemSerialPortsAlsoByPath();
  ASSERT_TRUE(ports->Open(15, "\\\\.\\COM33", os::LineSettings{}));
  EXPECT_FALSE(ports->Open(16, "COM33", os::LineSettings{}));
  EXPECT_EQ(ports->LastOpenFailure().kind, os::PortFailureKind::HeldHere);
}

}  // namespace
