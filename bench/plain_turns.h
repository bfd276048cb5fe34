// What the plain hosts say to the device, whatever the system they run on:
// the turns of a chip's dump and of a programming run, and the image they
// program. A host gives Turn (a byte with its DTR level, and the device's
// one answer) and Send (a byte that has no answer).
#pragma once

#include <cstdint>

#include "image/chip_image.h"
#include "link/protocol.h"

namespace bench {

// A pattern that an erased chip can take, programmed over and over: the
// device ANDs each byte into the chip, so every run moves the same bytes.
inline image::ChipBytes ProgrammedPattern() {
  image::ChipBytes chip{};
  for (int a = 0; a < image::kChipSize; ++a) chip[a] = std::uint8_t(0xFF - (a & 0x0F));
  return chip;
}

// The dump: its command, an acknowledgement for each byte after the first,
// and the end byte.
template <class Host>
bool DumpTurns(Host& host) {
  namespace link = programmer_link;
  std::uint8_t answer = 0;
  if (!host.Turn(link::CmdDump, false, &answer)) return false;
  for (int i = 1; i < link::kDumpBytes; ++i) {
    if (!host.Turn(link::HostAck, true, &answer)) return false;
  }
  return host.Send(link::CmdEnd, false);
}

// The programming run: its command, which the device acknowledges, each of
// the image's bytes, and the end byte.
template <class Host>
bool ProgramTurns(Host& host, const image::ChipBytes& image) {
  namespace link = programmer_link;
  std::uint8_t answer = 0;
  if (!host.Turn(link::CmdProgram, false, &answer) || answer != link::DeviceAck) return false;
  for (std::uint8_t byte : image) {
    if (!host.Turn(byte, true, &answer)) return false;
  }
  return host.Send(link::CmdEnd, false);
}

}  // namespace bench
