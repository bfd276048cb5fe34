// The chip image: the 2048 bytes the application reads, writes, compares and
// programs; byte i is chip address i and 0xFF is the erased value. The
// application keeps one in its start-up state and hands it to the link, the
// hex view and the image files; the command line keeps its own.
#pragma once

#include <array>
#include <cstdint>

namespace image {

inline constexpr int kChipSize = 2048;
inline constexpr std::uint8_t kErasedByte = 0xFF;

using ChipBytes = std::array<std::uint8_t, kChipSize>;

// All 2048 bytes 0xFF.
ChipBytes ErasedImage();

}  // namespace image
