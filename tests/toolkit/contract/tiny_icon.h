// The smallest icon file both backends read: one 16 by 16 entry of 32-bit
// pixels, all opaque red, and its empty mask.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

inline std::vector<unsigned char> TinyIcon() {
  constexpr std::uint32_t kSide = 16;
  constexpr std::uint32_t kPixels = kSide * kSide * 4;
  constexpr std::uint32_t kMask = kSide * 4;  // rows of 1 bit a pixel, each padded to 32 bits
  constexpr std::uint32_t kImage = 40 + kPixels + kMask;
  std::vector<unsigned char> ico;
  auto put = [&ico](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) ico.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  put(0, 2), put(1, 2), put(1, 2);                        // an icon file of one entry
  put(kSide, 1), put(kSide, 1), put(0, 1), put(0, 1);     // its size, no palette
  put(1, 2), put(32, 2), put(kImage, 4), put(6 + 16, 4);  // planes, bits, bytes, offset
  put(40, 4), put(kSide, 4), put(2 * kSide, 4);           // the bitmap: colours and mask
  put(1, 2), put(32, 2), put(0, 4), put(kPixels + kMask, 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  for (std::uint32_t i = 0; i < kSide * kSide; ++i) put(0xFFFF0000, 4);
  for (std::uint32_t i = 0; i < kMask; ++i) put(0, 1);
  return ico;
}

}  // namespace testsupport
