// Where a chip is not as a judgement wanted it, worked out from the two
// images in hand: the image the chip was judged against and the chip as the
// dump gave it. Pure functions, so that the programmer dialog's step log, the
// command line's lines and its JSON say the same of the same chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/chip_image.h"

namespace operations {

// What a dump was judged for.
enum class Judgement {
  None,          // no judgement of the chip's bytes (a read, a programming run)
  Equal,         // compare, verify: the chip holds the image
  Erased,        // blank check: every byte 0xFF (the image is not looked at)
  Programmable,  // the check before programming: every 1 bit of the image still 1 on the chip
};

struct ByteDifference {
  int address;
  std::uint8_t image;  // what the judgement wanted there (0xFF for Erased)
  std::uint8_t chip;
  // The bits at fault: those that differ (Equal), those that are 0 (Erased),
  // those the image has 1 and the chip 0, which only erasing gives back
  // (Programmable).
  std::uint8_t bits;

  bool operator==(const ByteDifference&) const = default;
};

struct Differences {
  int count = 0;                       // every address at fault
  std::vector<ByteDifference> listed;  // the first of them by rising address, up to the limit asked
};

// The step log lists this many of the addresses at fault (the blank check
// only its first).
inline constexpr int kDifferencesInLog = 16;
int DifferencesInLog(Judgement judgement);

Differences FindDifferences(Judgement judgement, const image::ChipBytes& image, const image::ChipBytes& chip,
                            int limit);

// The step log's lines after the outcome: the count, then one line per
// listed address ("Адрес 07FF: буфер 5A, микросхема A5, биты 11111111").
std::vector<std::string> DifferenceLines(Judgement judgement, const Differences& differences);

}  // namespace operations
