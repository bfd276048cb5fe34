/*
 * Compares a chip with what a judgement wanted of it and words the result for the log.
 * FindDifferences counts the addresses that fail and keeps the details of the first few;
 * DifferenceLines then writes them out without needing the images again. The rule of each
 * judgement sits in BitsAtFault, whose result also decides whether an address counts.
 */
#include "operations/differences.h"

namespace operations {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The count line of each judgement.
const char* CountText(Judgement judgement) {
  switch (judgement) {
    case Judgement::Equal: return "Несовпадающих байтов: ";
    case Judgement::Erased: return "Нестертых байтов: ";
    case Judgement::Programmable: return "Байтов, требующих стирания: ";
    case Judgement::None: break;
  }
  return "";
}

// The bits that fail the judgement at one address; 0 where it passes.
std::uint8_t BitsAtFault(Judgement judgement, std::uint8_t wanted, std::uint8_t chip) {
  // For Programmable, wanted 0x5A on chip 0xF0 gives 0x5A & 0x0F = 0x0A, the two bits the chip has
  // already lost.
  switch (judgement) {
    case Judgement::Equal: return wanted ^ chip;
    // ~ works on a promoted int, so the cast cuts the result back to a byte: chip 0xFE gives 0x01.
    case Judgement::Erased: return static_cast<std::uint8_t>(~chip);
    // Programming only turns 1 bits into 0.
    case Judgement::Programmable: return wanted & static_cast<std::uint8_t>(~chip);
    case Judgement::None: break;
  }
  return 0;
}

std::string Hex(unsigned value, int digits) {
  std::string text;
  // Highest digit first: four digits take shifts 12, 8, 4 and 0, so 0x7FF becomes 07FF. Digits
  // above the asked width are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// D7 first, as a data bus is drawn.
std::string Bits(std::uint8_t bits) {
  std::string text;
  for (int bit = 7; bit >= 0; --bit) text += (bits >> bit) & 1 ? '1' : '0';
  return text;
}

}  // namespace

int DifferencesInLog(Judgement judgement) { return judgement == Judgement::Erased ? 1 : kDifferencesInLog; }

Differences FindDifferences(Judgement judgement, const image::ChipBytes& image, const image::ChipBytes& chip,
                            int limit) {
  Differences differences;
  for (int address = 0; address < image::kChipSize; ++address) {
    const std::uint8_t wanted = judgement == Judgement::Erased ? image::kErasedByte : image[address];
    const std::uint8_t bits = BitsAtFault(judgement, wanted, chip[address]);
    if (bits == 0) continue;
    ++differences.count;
    // The limit holds back only the list: count runs on to the last address, and a limit of 0
    // gives a bare count.
    if (static_cast<int>(differences.listed.size()) < limit)
      differences.listed.push_back({address, wanted, chip[address], bits});
  }
  return differences;
}

std::vector<std::string> DifferenceLines(Judgement judgement, const Differences& differences) {
  std::vector<std::string> lines;
  if (judgement == Judgement::None) return lines;
  lines.push_back(CountText(judgement) + std::to_string(differences.count));
  for (const ByteDifference& difference : differences.listed) {
    std::string line = "Адрес " + Hex(difference.address, 4) + ": ";
    // The blank check wants 0xFF, not the buffer.
    if (judgement != Judgement::Erased) line += "буфер " + Hex(difference.image, 2) + ", ";
    line += "микросхема " + Hex(difference.chip, 2) + ", биты " + Bits(difference.bits);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace operations
