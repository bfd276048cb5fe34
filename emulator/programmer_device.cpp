#include "emulator/programmer_device.h"

namespace emulator {

Answer ProgrammerDevice::Receive(std::uint8_t byte, bool dtr) {
  return Take(byte, dtr ? Kind::Data : Kind::Command);
}

Answer ProgrammerDevice::Receive(std::uint8_t byte) {
  bool data = (phase_ == Phase::Dumping && byte == programmer_link::HostAck) || phase_ == Phase::Programming;
  return Take(byte, data ? Kind::Data : Kind::Command);
}

void ProgrammerDevice::Abandon() {
  phase_ = Phase::Idle;
  next_ = 0;
}

Answer ProgrammerDevice::Take(std::uint8_t byte, Kind kind) {
  ++bytesReceived_;
  if (faults_.silentAfterBytes && bytesReceived_ > *faults_.silentAfterBytes) return {};
  return kind == Kind::Command ? Command(byte) : Data(byte);
}

// A command ends whatever transaction was under way: that is how the host
// starts again after a time-out, with a fresh identify.
Answer ProgrammerDevice::Command(std::uint8_t byte) {
  Abandon();
  switch (byte) {
    case programmer_link::CmdIdentify: return Reply(faults_.identifyReply);
    case programmer_link::CmdDump:
      phase_ = Phase::Dumping;
      next_ = 1;
      return Reply(DumpByte(0));
    case programmer_link::CmdProgram: {
      bool refused = faults_.refusedProgramAnswer == 0;
      // A refusal ends the run: the host sends no CmdEnd after one.
      phase_ = refused ? Phase::Idle : Phase::Programming;
      next_ = 0;
      return Reply(refused ? faults_.refusal : programmer_link::DeviceAck);
    }
    default:  // CmdEnd, and bytes the device does not know: no answer
      return {};
  }
}

Answer ProgrammerDevice::Data(std::uint8_t byte) {
  if (phase_ == Phase::Dumping && byte == programmer_link::HostAck) {
    std::uint8_t answer = DumpByte(next_++);
    if (next_ == programmer_link::kDumpBytes) phase_ = Phase::DumpDone;
    return Reply(answer);
  }
  if (phase_ == Phase::Programming) {
    int address = next_++;
    bool refused = faults_.refusedProgramAnswer == address + 1;
    if (!refused) chip_.Program(address, byte);
    bool last = address == image::kChipSize - 1;
    if (last) phase_ = Phase::ProgramDone;
    // Past a refusal the host starts afresh (its next byte is a command),
    // unless this was the last byte, whose answer the host does not judge.
    if (refused && !last) phase_ = Phase::Idle;
    std::uint8_t answer = refused ? faults_.refusal : last ? faults_.finalAnswer : programmer_link::DeviceAck;
    return Reply(answer, !refused);
  }
  // A data byte outside a transaction, or past its end: nothing to answer.
  return {};
}

std::uint8_t ProgrammerDevice::DumpByte(int index) const {
  int address = index % image::kChipSize;
  std::uint8_t value = chip_.Read(address);
  bool secondCopy = index >= image::kChipSize;
  if (secondCopy && faults_.secondCopyDiffersAt == address) value ^= 0xFF;
  return value;
}

Answer ProgrammerDevice::Reply(std::uint8_t byte, bool programmed) const {
  Answer answer;
  answer.bytes.assign(faults_.twoBytesAtOnce ? 2 : 1, byte);
  answer.busyMicroseconds = pacing_.wireByteMicroseconds * (1 + static_cast<int>(answer.bytes.size())) +
                            (programmed ? pacing_.programPulseMicroseconds : 0);
  return answer;
}

}  // namespace emulator
