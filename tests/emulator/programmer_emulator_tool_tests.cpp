// The programmer-emulator tool on its pseudo-terminal: its command line,
// the chip file it loads and writes back, serving across the other side's
// closes, and its faults as options.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/protocol.h"
#include "os/linux/termios_serial_ports.h"
#include "tests/support/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace link = programmer_link;
using Bytes = std::vector<std::uint8_t>;
using testsupport::EmulatorProcess;
constexpr int kPort = 15;

// The tool's terminal opened through the termios ports.
struct Terminal {
  explicit Terminal(const std::string& path)
      : ports(os::MakeTermiosSerialPorts([path](const std::string&) { return path; })) {
    open = ports->Open(kPort, "PTY", os::LineSettings{});
  }
  int Turn(std::uint8_t byte) { return testsupport::Turn(*ports, kPort, byte); }
  void Send(std::uint8_t byte) { ports->Write(kPort, &byte, 1); }

  Bytes Dump() {
    Bytes dump;
    for (int answer = Turn(link::CmdDump); answer >= 0; answer = Turn(link::HostAck)) {
      dump.push_back(static_cast<std::uint8_t>(answer));
      if (dump.size() == link::kDumpBytes) break;
    }
    Send(link::CmdEnd);
    return dump;
  }
  // The answers of a programming run as the host runs it: 2049, or up to a
  // refusal, after which the host sends nothing more (no CmdEnd).
  Bytes Program(const Bytes& image) {
    Bytes answers{static_cast<std::uint8_t>(Turn(link::CmdProgram))};
    for (std::uint8_t byte : image) {
      if (answers.back() != link::DeviceAck) return answers;
      answers.push_back(static_cast<std::uint8_t>(Turn(byte)));
    }
    Send(link::CmdEnd);
    return answers;
  }

  std::unique_ptr<os::SerialPorts> ports;
  bool open = false;
};

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// A guard of seconds, only for a tool that never writes the file.
bool WaitForFile(const std::string& path, const Bytes& contents) {
  auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadFile(path) != contents) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

TEST(ProgrammerEmulatorTool, HelpNamesEveryOptionAndBadOptionsFail) {
  std::string command = EmulatorProcess::ToolPath() + " --help";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string help;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) help.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  for (const char* option :
       {"--chip", "--wire-delay-us", "--program-pulse-us", "--identify-reply", "--silent-after",
        "--two-bytes", "--copies-differ-at", "--pacing-report", "--refuse-program-answer", "--refusal",
        "--final-answer", "SIGUSR1", "SIGUSR2"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"},
                                       {"--identify-reply", "256"},
                                       {"--silent-after"},
                                       {"--copies-differ-at", "2048"},
                                       {"--final-answer", "x1"}}) {
    EmulatorProcess tool(bad);
    EXPECT_EQ(tool.TerminalPath(), "") << bad[0];
    EXPECT_EQ(tool.Stop(), 2) << bad[0];
  }
}

// A 3-byte file loads as a chip padded with 0xFF; programming reaches the
// file on SIGUSR1 and again on SIGTERM, 2048 bytes each time.
TEST(ProgrammerEmulatorTool, LoadsTheChipFileAndWritesItBack) {
  testsupport::TempWorkingDir folder;
  std::string chipFile = folder.File("chip.bin");
  std::ofstream(chipFile, std::ios::binary) << "\x12\x34\x56";
  EmulatorProcess tool({"--chip", chipFile});
  ASSERT_FALSE(tool.TerminalPath().empty());
  Terminal terminal(tool.TerminalPath());
  ASSERT_TRUE(terminal.open);

  Bytes chip = Filled(image::kChipSize, 0xFF);
  chip[0] = 0x12, chip[1] = 0x34, chip[2] = 0x56;
  Bytes dump = terminal.Dump();
  EXPECT_EQ(Bytes(dump.begin(), dump.begin() + image::kChipSize), chip);

  Bytes image = Filled(image::kChipSize, 0xF0);
  terminal.Program(image);
  for (std::uint8_t& byte : chip) byte &= 0xF0;
  tool.Signal(SIGUSR1);
  EXPECT_TRUE(WaitForFile(chipFile, chip));

  terminal.Program(Filled(image::kChipSize, 0x3F));
  for (std::uint8_t& byte : chip) byte &= 0x3F;
  EXPECT_EQ(tool.Stop(), 0);
  EXPECT_EQ(ReadFile(chipFile), chip);
}

// SIGUSR2 is the next chip of a batch: a fresh erased one, whatever the
// last held and whatever the host was doing; the chip file gets the new one.
TEST(ProgrammerEmulatorTool, SigusrTwoPutsAFreshErasedChipIn) {
  testsupport::TempWorkingDir folder;
  std::string chipFile = folder.File("chip.bin");
  std::ofstream(chipFile, std::ios::binary) << "\x12\x34\x56";
  EmulatorProcess tool({"--chip", chipFile});
  Terminal terminal(tool.TerminalPath());
  ASSERT_TRUE(terminal.open);
  EXPECT_EQ(terminal.Turn(link::CmdDump), 0x12);
  // In the middle of that dump: the next byte is a command again.
  tool.Signal(SIGUSR2);
  EXPECT_EQ(terminal.Turn(link::CmdIdentify), link::IdentifyReply);
  EXPECT_EQ(terminal.Dump(), Filled(link::kDumpBytes, 0xFF));
  terminal.Program(Filled(image::kChipSize, 0x0F));
  tool.Signal(SIGUSR2);
  EXPECT_EQ(terminal.Dump(), Filled(link::kDumpBytes, 0xFF));
  EXPECT_EQ(tool.Stop(), 0);
  EXPECT_EQ(ReadFile(chipFile), Filled(image::kChipSize, 0xFF));
}

TEST(ProgrammerEmulatorTool, AMissingChipFileIsAnErasedChipAndGetsWritten) {
  testsupport::TempWorkingDir folder;
  std::string chipFile = folder.File("new.bin");
  EmulatorProcess tool({"--chip", chipFile});
  Terminal terminal(tool.TerminalPath());
  ASSERT_TRUE(terminal.open);
  EXPECT_EQ(terminal.Dump(), Filled(link::kDumpBytes, 0xFF));
  EXPECT_EQ(tool.Stop(), 0);
  EXPECT_EQ(ReadFile(chipFile), Filled(image::kChipSize, 0xFF));
}

// The other side closes in the middle of a dump and opens again: the tool
// still serves, and the dump left behind is dropped, so 0x01 is CmdIdentify.
TEST(ProgrammerEmulatorTool, ServesAcrossClosesAndDropsTheTransactionLeftBehind) {
  EmulatorProcess tool;
  ASSERT_FALSE(tool.TerminalPath().empty());
  for (int round = 0; round < 3; ++round) {
    Terminal terminal(tool.TerminalPath());
    ASSERT_TRUE(terminal.open) << round;
    EXPECT_EQ(terminal.Turn(link::CmdIdentify), link::IdentifyReply) << round;
    EXPECT_EQ(terminal.Turn(link::CmdDump), 0xFF);
    EXPECT_EQ(terminal.Turn(link::HostAck), 0xFF);
  }
}

TEST(ProgrammerEmulatorTool, FaultsAsOptions) {
  struct Case {
    std::vector<std::string> options;
    std::function<void(Terminal&)> check;
  };
  const Case cases[] = {
      {{"--identify-reply", "0x7A"}, [](Terminal& t) { EXPECT_EQ(t.Turn(link::CmdIdentify), 0x7A); }},
      {{"--two-bytes"},
       [](Terminal& t) {
         EXPECT_EQ(t.Turn(link::CmdIdentify), link::IdentifyReply);
         EXPECT_EQ(testsupport::NextAnswer(*t.ports, kPort), link::IdentifyReply);
       }},
      {{"--copies-differ-at", "2047"},
       [](Terminal& t) {
         Bytes dump = t.Dump();
         ASSERT_EQ(dump.size(), static_cast<std::size_t>(link::kDumpBytes));
         EXPECT_EQ(dump[2047], 0xFF);
         EXPECT_NE(dump[4095], 0xFF);
         EXPECT_EQ(std::count(dump.begin(), dump.end(), 0xFF), link::kDumpBytes - 1);
       }},
      // The next operation's identify comes at once, well within the
      // tool's 2 s: it is a command, and the compare's dump finds the chip
      // as the refusal left it.
      {{"--refuse-program-answer", "3", "--refusal", "0x55"},
       [](Terminal& t) {
         EXPECT_EQ(t.Program(Filled(image::kChipSize, 0x00)),
                   (Bytes{link::DeviceAck, link::DeviceAck, link::DeviceAck, 0x55}));
         EXPECT_EQ(t.Turn(link::CmdIdentify), link::IdentifyReply);
         Bytes chip = Filled(image::kChipSize, 0xFF);
         chip[0] = chip[1] = 0x00;
         Bytes twice = chip;
         twice.insert(twice.end(), chip.begin(), chip.end());
         EXPECT_EQ(t.Dump(), twice);
       }},
      {{"--final-answer", "0"},
       [](Terminal& t) {
         Bytes expected(image::kChipSize + 1, link::DeviceAck);
         expected.back() = 0x00;
         EXPECT_EQ(t.Program(Filled(image::kChipSize, 0x00)), expected);
       }},
      {{"--silent-after", "1"},
       [](Terminal& t) {
         EXPECT_EQ(t.Turn(link::CmdIdentify), link::IdentifyReply);
         t.Send(link::CmdIdentify);
         std::uint8_t byte;
         EXPECT_EQ(t.ports->Read(kPort, &byte, 1), 0);  // within the read time-out
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    EmulatorProcess tool(c.options);
    Terminal terminal(tool.TerminalPath());
    ASSERT_TRUE(terminal.open);
    c.check(terminal);
  }
}

}  // namespace
