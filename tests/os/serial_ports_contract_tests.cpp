// What every system's serial ports do, against programmer-emulator on a port
// the system's tests set up (tests/os/system_ports_setup.h): the exchange
// through a connection, names without a device, a device held here refused
// while the number keeps its connection, a number without a connection
// doing nothing, DTR switched only on a change, a read of more than comes
// ending with what came, every byte value both ways, and the input to watch
// while a connection is open, and a connection moved to another number.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/serial_ports.h"
#include "tests/os/system_ports_setup.h"

namespace {

using os::PortFailureKind;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPort = 15;
constexpr std::uint8_t kCmdIdentify = 0x01, kCmdDump = 0x02, kCmdProgram = 0x03, kCmdEnd = 0x64;
constexpr std::uint8_t kHostAck = 0x01, kDeviceAck = 0x01, kIdentifyReply = 0x7B;
constexpr int kChipSize = 2048;
// Only stops a broken run: the emulator answers within milliseconds.
constexpr auto kAnswerGuard = std::chrono::seconds(5);

class SerialPortsContract : public ::testing::Test {
 protected:
  void SetUp() override {
    setup = ostest::MakeSystemPortsSetup();
    name = setup->EmulatorName();
    if (name.empty()) {
      const char* ci = std::getenv("CI");
      ASSERT_FALSE(ci && std::string(ci) == "true") << setup->Why();
      GTEST_SKIP() << setup->Why();
    }
    ports = setup->MakePorts([this](bool on) { dtrCalls.push_back(on); });
  }

  // The count of bytes in, once it reaches wanted (or the guard passes).
  int WaitForBytes(int wanted) {
    const auto guard = std::chrono::steady_clock::now() + kAnswerGuard;
    int count = 0;
    while ((count = ports->BytesIn(kPort)) < wanted && std::chrono::steady_clock::now() < guard) {
      std::this_thread::yield();
    }
    return count;
  }

  // One byte out, as the link sends it, and its answer; -1 when none came.
  int Turn(std::uint8_t byte) {
    ports->SetDtr(kPort, false);
    if (ports->Write(kPort, &byte, 1) != 1) return -1;
    if (WaitForBytes(1) < 1) return -1;
    std::uint8_t answer = 0;
    if (ports->Read(kPort, &answer, 1) != 1) return -1;
    ports->SetDtr(kPort, true);
    return answer;
  }

  std::unique_ptr<ostest::SystemPortsSetup> setup;
  std::string name;
  std::unique_ptr<os::SerialPorts> ports;
  std::vector<bool> dtrCalls;
  const os::LineSettings line;
};

TEST_F(SerialPortsContract, TheEmulatorAnswersThroughAConnection) {
  ASSERT_TRUE(ports->Open(kPort, name, line));
  EXPECT_TRUE(ports->IsOpen(kPort));
  EXPECT_EQ(ports->LastOpenFailure().kind, PortFailureKind::None);
  EXPECT_EQ(ports->BytesIn(kPort), 0);
  EXPECT_EQ(ports->BytesOut(kPort), 0);
  EXPECT_EQ(ports->LastCountError(kPort), 0);
  EXPECT_EQ(Turn(kCmdIdentify), kIdentifyReply);
  // Again on the same connection, as the next search does.
  EXPECT_EQ(Turn(kCmdIdentify), kIdentifyReply);
  EXPECT_EQ(ports->BytesIn(kPort), 0);
  ports->Close(kPort);
  EXPECT_FALSE(ports->IsOpen(kPort));
  // Closed, the device opens again.
  ASSERT_TRUE(ports->Open(kPort, name, line));
  EXPECT_EQ(Turn(kCmdIdentify), kIdentifyReply);
}

TEST_F(SerialPortsContract, NamesWithoutADeviceOrHeldHereFailAndTheNumberKeepsItsConnection) {
  for (const char* other : {"COM200", "COM0", "", "NO-SUCH-PORT"}) {
    EXPECT_FALSE(ports->Open(kPort, other, line)) << other;
    EXPECT_EQ(ports->LastOpenFailure().kind, PortFailureKind::NoDevice) << other;
    EXPECT_FALSE(ports->IsOpen(kPort)) << other;
  }
  ASSERT_TRUE(ports->Open(kPort, name, line));
  // Held already: under its own number and another.
  for (int number : {kPort, kPort + 1}) {
    EXPECT_FALSE(ports->Open(number, name, line)) << number;
    EXPECT_EQ(ports->LastOpenFailure().kind, PortFailureKind::HeldHere) << number;
  }
  EXPECT_FALSE(ports->IsOpen(kPort + 1));
  EXPECT_FALSE(ports->Open(kPort, "COM201", line));
  ASSERT_TRUE(ports->IsOpen(kPort));
  EXPECT_EQ(Turn(kCmdIdentify), kIdentifyReply);
  ports->CloseAll();
  EXPECT_FALSE(ports->IsOpen(kPort));
  // Free again once closed, under any number.
  ASSERT_TRUE(ports->Open(kPort + 1, name, line));
  EXPECT_TRUE(ports->IsOpen(kPort + 1));
}

// A connection opened under another number goes on under the programmer's,
// where the device answers it as before.
TEST_F(SerialPortsContract, AConnectionMovedToAnotherNumberGoesOnThere) {
  constexpr int kOther = 1000;
  ASSERT_TRUE(ports->Open(kOther, name, line));
  ports->Renumber(kOther, kPort);
  EXPECT_FALSE(ports->IsOpen(kOther));
  ASSERT_TRUE(ports->IsOpen(kPort));
  EXPECT_EQ(Turn(kCmdIdentify), kIdentifyReply);
  EXPECT_FALSE(ports->Open(kOther, name, line));
  EXPECT_EQ(ports->LastOpenFailure().kind, PortFailureKind::HeldHere);
}

TEST_F(SerialPortsContract, ANumberWithoutAConnectionDoesNothing) {
  ASSERT_TRUE(ports->Open(kPort + 1, name, line));
  std::uint8_t byte = kCmdIdentify;
  EXPECT_EQ(ports->BytesIn(kPort), 0);
  EXPECT_EQ(ports->BytesOut(kPort), 0);
  EXPECT_EQ(ports->LastCountError(kPort), 0);
  EXPECT_EQ(ports->Write(kPort, &byte, 1), 0);
  EXPECT_EQ(ports->Read(kPort, &byte, 1), 0);
  ports->SetDtr(kPort, true);
  EXPECT_TRUE(dtrCalls.empty());
  EXPECT_FALSE(ports->WatchedInput(kPort).IsSet());
  ports->Close(kPort);
  EXPECT_TRUE(ports->IsOpen(kPort + 1));
}

TEST_F(SerialPortsContract, OneDtrCallPerChangeOfLevelAndAlwaysTheFirstOnAConnection) {
  ASSERT_TRUE(ports->Open(kPort, name, line));
  for (bool on : {true, true, false, false, false, true, true}) ports->SetDtr(kPort, on);
  EXPECT_EQ(dtrCalls, (std::vector<bool>{true, false, true}));
  ports->Close(kPort);
  ASSERT_TRUE(ports->Open(kPort, name, line));
  ports->SetDtr(kPort, true);
  EXPECT_EQ(dtrCalls, (std::vector<bool>{true, false, true, true}));
}

// A read asks for more than comes: the read time-outs end it with what came.
TEST_F(SerialPortsContract, AReadOfMoreThanComesEndsWithWhatCame) {
  ASSERT_TRUE(ports->Open(kPort, name, line));
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(ports->Read(kPort, buffer, 4), 0);
  std::uint8_t command = kCmdIdentify;
  ASSERT_EQ(ports->Write(kPort, &command, 1), 1);
  ASSERT_EQ(WaitForBytes(1), 1);
  EXPECT_EQ(ports->Read(kPort, buffer, 4), 1);
  EXPECT_EQ(buffer[0], kIdentifyReply);
  EXPECT_EQ(ports->BytesIn(kPort), 0);
}

// All 256 values out as the image of a programming run (answered one by
// one, so none is lost or added), and back in the dump that follows.
TEST_F(SerialPortsContract, EveryByteValuePassesBothWaysUnaltered) {
  ASSERT_TRUE(ports->Open(kPort, name, line));
  Bytes image(kChipSize);
  for (int a = 0; a < kChipSize; ++a) image[a] = static_cast<std::uint8_t>(a * 37 + a / 256);
  ASSERT_EQ(Turn(kCmdProgram), kDeviceAck);
  for (int a = 0; a < kChipSize; ++a) ASSERT_EQ(Turn(image[a]), kDeviceAck) << "address " << a;
  std::uint8_t end = kCmdEnd;
  ASSERT_EQ(ports->Write(kPort, &end, 1), 1);

  Bytes dump;
  for (int answer = Turn(kCmdDump); answer >= 0; answer = Turn(kHostAck)) {
    dump.push_back(static_cast<std::uint8_t>(answer));
    if (dump.size() == 2 * kChipSize) break;
  }
  ASSERT_EQ(dump.size(), static_cast<std::size_t>(2 * kChipSize));
  EXPECT_EQ(Bytes(dump.begin(), dump.begin() + kChipSize), image);
  EXPECT_EQ(Bytes(dump.begin() + kChipSize, dump.end()), image);
  ASSERT_EQ(ports->Write(kPort, &end, 1), 1);
  EXPECT_EQ(ports->BytesIn(kPort), 0);
}

TEST_F(SerialPortsContract, AnOpenConnectionHasInputToWatchAndAClosedOneNone) {
  ASSERT_TRUE(ports->Open(kPort, name, line));
  EXPECT_TRUE(ports->WatchedInput(kPort).IsSet());
  EXPECT_EQ(Turn(kCmdIdentify), kIdentifyReply);
  EXPECT_TRUE(ports->WatchedInput(kPort).IsSet());
  ports->Close(kPort);
  EXPECT_FALSE(ports->WatchedInput(kPort).IsSet());
}

}  // namespace
