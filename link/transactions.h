// The chip transactions: a dump (the device reads the chip twice, the host
// checks both copies agree, then reads, compares or tests them) and a
// programming run (the image's 2048 bytes, each released by the device's
// acknowledgement). Each leaves its outcome in OperationStatus and shows its
// phase text and progress through the link's host, which are back at an
// empty text and 0 on every way out. The link runs them (link.h) on its own
// image.
#pragma once

#include <array>
#include <cstdint>

#include "image/chip_image.h"
#include "link/link.h"
#include "link/protocol.h"

namespace programmer_link {

// The phase text each transaction shows while it runs. The check before
// programming shows the read's.
inline constexpr const char* kReadPhaseText = "Ну, понеслась родимая…";
inline constexpr const char* kComparePhaseText = "Секундочку";
inline constexpr const char* kBlankCheckPhaseText = "Проверка на чистоту, идет";
inline constexpr const char* kVerifyPhaseText = "Еще немного";
inline constexpr const char* kProgramPhaseText = "Ждёмс";

// The 4096 bytes of one dump: the first copy, then the second.
using ChipDump = std::array<std::uint8_t, kDumpBytes>;

// Link::DumpChip runs the dump exchange showing phaseText, checks the two
// copies agree (StatusUnstable when not), then does the work. On it:
// - ReadChip copies the chip into the image and tells the host the image
//   was read;
// - CompareChip: the chip must equal the image;
// - BlankCheckChip: every byte of the chip must be 0xFF;
// - CheckProgrammable: every bit that is 1 in the image must still be 1 on
//   the chip;
// - VerifyProgrammed, after programming: the chip must equal the image.
//
// Link::ProgramChip programs the image into the chip: StatusMismatch when
// an answer before an image byte is not DeviceAck; the answer after the last
// byte is not looked at.

}  // namespace programmer_link
