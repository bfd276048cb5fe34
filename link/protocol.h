// The bytes on the wire between the application and the programmer device:
// command, data and answer bytes, and the sizes of the exchanges. Plain
// constants, shared by the link and by the device emulator.
#pragma once

#include <cstdint>

#include "image/chip_image.h"

namespace programmer_link {

// Host to device, sent with DTR off.
inline constexpr std::uint8_t CmdIdentify = 0x01;
inline constexpr std::uint8_t CmdDump = 0x02;
inline constexpr std::uint8_t CmdProgram = 0x03;
inline constexpr std::uint8_t CmdEnd = 0x64;

// Host to device, sent with DTR on. The same value as CmdIdentify: on the
// wire only the DTR line tells them apart.
inline constexpr std::uint8_t HostAck = 0x01;

// Device to host.
inline constexpr std::uint8_t IdentifyReply = 0x7B;
inline constexpr std::uint8_t DeviceAck = 0x01;

// A dump is the chip twice over; a programming run sends one byte per address.
inline constexpr int kDumpBytes = 2 * image::kChipSize;

}  // namespace programmer_link
