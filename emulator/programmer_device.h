// The device side of the identify, dump and program exchanges over a
// 2716-type chip, with faults a test can set: each host byte goes in, the
// answer (none, one byte, or two at once) comes out, with its time on a line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/chip_image.h"
#include "link/protocol.h"

namespace emulator {

// A UV-erasable 2048-byte chip: erased is 0xFF, and programming can only
// turn 1 bits into 0.
class Chip2716 {
 public:
  using Bytes = std::array<std::uint8_t, image::kChipSize>;
  Chip2716() { Erase(); }
  void Erase() { bytes_.fill(image::kErasedByte); }
  void Program(int address, std::uint8_t value) { bytes_[address] &= value; }
  std::uint8_t Read(int address) const { return bytes_[address]; }
  const Bytes& Contents() const { return bytes_; }
  // Puts contents in as if the chip came so (a loaded chip file, a test's fixture).
  void Load(const Bytes& bytes) { bytes_ = bytes; }

 private:
  Bytes bytes_;
};

struct Faults {
  // Answers nothing from the host byte after this many on, ever again.
  std::optional<long> silentAfterBytes;
  std::uint8_t identifyReply = programmer_link::IdentifyReply;
  // Every answer comes twice, both bytes at once.
  bool twoBytesAtOnce = false;
  // The second copy of a dump differs from the chip at this address.
  std::optional<int> secondCopyDiffersAt;
  // Program answer k (0 answers CmdProgram, k answers image byte k-1) is
  // this refusal instead of DeviceAck, and its byte is not programmed.
  std::optional<int> refusedProgramAnswer;
  std::uint8_t refusal = 0x00;
  // The answer after image byte 2047.
  std::uint8_t finalAnswer = programmer_link::DeviceAck;
};

// Time on a real line, reported with each answer for a tool that paces.
struct Pacing {
  int wireByteMicroseconds = 0;  // one byte, each way (about 1042 at 9600 baud)
  int programPulseMicroseconds = 0;
};

struct Answer {
  std::vector<std::uint8_t> bytes;
  // From the host byte's first bit to the answer's last one.
  int busyMicroseconds = 0;
};

class ProgrammerDevice {
 public:
  // How the device knows a command from a data byte.
  enum class Kind { Command, Data };

  // In process the DTR line comes with each byte: off for commands, on for data.
  Answer Receive(std::uint8_t byte, bool dtr);
  // On a line without DTR (a pseudo-terminal) the protocol state decides:
  // in a dump HostAck is data, in a programming run every byte up to the
  // 2048th is data; everything else is a command. A refused program answer
  // ends the run, so the byte after it is a command.
  Answer Receive(std::uint8_t byte);
  // The host went away (closed the line, or kept quiet past its own
  // time-out): a transaction in the middle is dropped, and the next byte is
  // a command.
  void Abandon();

  bool InTransaction() const { return phase_ != Phase::Idle; }
  long BytesReceived() const { return bytesReceived_; }
  Chip2716& Chip() { return chip_; }
  const Chip2716& Chip() const { return chip_; }
  Faults& FaultSettings() { return faults_; }
  Pacing& PacingSettings() { return pacing_; }

 private:
  enum class Phase { Idle, Dumping, DumpDone, Programming, ProgramDone };

  Answer Take(std::uint8_t byte, Kind kind);
  Answer Command(std::uint8_t byte);
  Answer Data(std::uint8_t byte);
  std::uint8_t DumpByte(int index) const;
  Answer Reply(std::uint8_t byte, bool programmed = false) const;

  Chip2716 chip_;
  Faults faults_;
  Pacing pacing_;
  Phase phase_ = Phase::Idle;
  int next_ = 0;  // the next dump byte to send, or the next address to program
  long bytesReceived_ = 0;
};

}  // namespace emulator
