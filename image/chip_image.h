// The chip image: the 2048 bytes the application reads, writes, compares and
// programs; byte i is chip address i and 0xFF is the erased value. One image
// lives for the whole process.
#pragma once

#include <array>
#include <cstdint>

namespace image {

inline constexpr int kChipSize = 2048;
inline constexpr std::uint8_t kErasedByte = 0xFF;

using ChipBytes = std::array<std::uint8_t, kChipSize>;

// The one image of the process, created erased.
ChipBytes& ChipImage();

// Sets all 2048 bytes to 0xFF.
void EraseChipImage();

}  // namespace image
