// Where a chip differs, on tables of images a technician meets: one stuck
// data bit, one dead address line, a single byte, a chip not erased, a chip
// that needs erasing; and the step log's lines for them.
#include "operations/differences.h"

#include <gtest/gtest.h>

#include <functional>

#include "image/chip_image.h"

namespace {

using image::ChipBytes;
using operations::ByteDifference;
using operations::Judgement;

// A pattern whose halves differ at every address, so that a dead address
// line A10 shows at each of the upper 1024.
ChipBytes Pattern() {
  ChipBytes bytes;
  // Pages take the masks 0x00, 0x11 up to 0x77, so addresses 0x400 apart differ by exactly 0x44:
  // 0x000 holds 0x00 and 0x400 holds 0x44.
  for (int a = 0; a < image::kChipSize; ++a)
    bytes[a] = static_cast<std::uint8_t>((a & 0xFF) ^ ((a >> 8) * 0x11));
  return bytes;
}

// The result is a new image and the source stays whole, so a map function may look up other
// addresses of the original, as the dead A10 case does.
ChipBytes Map(const ChipBytes& bytes, const std::function<std::uint8_t(int, std::uint8_t)>& map) {
  ChipBytes mapped;
  for (int a = 0; a < image::kChipSize; ++a) mapped[a] = map(a, bytes[a]);
  return mapped;
}

// Takes its image by value: the caller's copy is unchanged, and calls nest to set several bytes.
// The address must lie within the chip.
ChipBytes With(ChipBytes bytes, int address, std::uint8_t value) {
  bytes[address] = value;
  return bytes;
}

// Gives the tests a count reached without FindDifferences, so that an expected value does not come
// from the code under test.
int CountWhere(const ChipBytes& bytes, const std::function<bool(int, std::uint8_t)>& test) {
  int count = 0;
  for (int a = 0; a < image::kChipSize; ++a) count += test(a, bytes[a]) ? 1 : 0;
  return count;
}

TEST(DifferencesTest, FindsEveryAddressAtFaultAndListsTheFirst) {
  const ChipBytes image = Pattern();
  const ChipBytes erased = image::ErasedImage();
  // D3 stuck at 0: every byte whose bit 3 is 1 reads without it.
  const ChipBytes stuckD3 = Map(image, [](int, std::uint8_t b) { return std::uint8_t(b & ~0x08); });
  // Only bytes with bit 3 set can show the fault. Each page of 256 addresses holds every byte
  // value once, which gives 128 a page and 1024 in all.
  const int withD3 = CountWhere(image, [](int, std::uint8_t b) { return (b & 0x08) != 0; });
  // The loop has no upper bound and relies on the pattern having a byte with bit 3 set. The first
  // is at address 8, which holds 0x08.
  const int firstD3 = [&] {
    for (int a = 0;; ++a)
      if (image[a] & 0x08) return a;
  }();
  // A10 dead at 0: the upper half reads the lower half.
  const ChipBytes deadA10 = Map(image, [&](int a, std::uint8_t) { return image[a & ~0x400]; });
  struct Case {
    const char* what;
    Judgement judgement;
    ChipBytes image;
    ChipBytes chip;
    // Caps the list but not the count: two bytes not erased with a limit of 1 give count 2 and one
    // entry.
    int limit;
    int count;
    std::size_t listed;
    // Address, expected byte, chip byte, offending bits. For Erased the expected byte is 0xFF
    // whatever the image holds, so 0x7F gives bits 0x80.
    ByteDifference first;  // when any is listed
  } cases[] = {
      {"the chip holds the image", Judgement::Equal, image, image, 16, 0, 0, {}},
      {"D3 stuck at 0",
       Judgement::Equal,
       image,
       stuckD3,
       16,
       withD3,
       16,
       {firstD3, image[firstD3], std::uint8_t(image[firstD3] & ~0x08), 0x08}},
      {"D3 stuck at 0, every difference",
       Judgement::Equal,
       image,
       stuckD3,
       image::kChipSize,
       withD3,
       std::size_t(withD3),
       {firstD3, image[firstD3], std::uint8_t(image[firstD3] & ~0x08), 0x08}},
      {"A10 dead: a run from 0x400",
       Judgement::Equal,
       image,
       deadA10,
       16,
       1024,
       16,
       {0x400, image[0x400], image[0], std::uint8_t(image[0x400] ^ image[0])}},
      {"a single byte at the last address",
       Judgement::Equal,
       image,
       With(image, 0x7FF, image[0x7FF] ^ 0xFF),
       16,
       1,
       1,
       {0x7FF, image[0x7FF], std::uint8_t(image[0x7FF] ^ 0xFF), 0xFF}},
      {"erased", Judgement::Erased, image, erased, 1, 0, 0, {}},
      {"two bytes not erased, the image not looked at",
       Judgement::Erased,
       image,
       With(With(erased, 0x123, 0x7F), 0x500, 0x00),
       1,
       2,
       1,
       {0x123, 0xFF, 0x7F, 0x80}},
      {"programmable over an erased chip", Judgement::Programmable, image, erased, 16, 0, 0, {}},
      {"programmable over itself", Judgement::Programmable, image, image, 16, 0, 0, {}},
      {"0x0E over 0x0F takes it",
       Judgement::Programmable,
       With(erased, 5, 0x0E),
       With(erased, 5, 0x0F),
       16,
       0,
       0,
       {}},
      {"0x1F over 0x0F needs bit 4 back",
       Judgement::Programmable,
       With(erased, 5, 0x1F),
       With(erased, 5, 0x0F),
       16,
       1,
       1,
       {5, 0x1F, 0x0F, 0x10}},
      {"over a chip with D3 stuck at 0",
       Judgement::Programmable,
       image,
       stuckD3,
       16,
       withD3,
       16,
       {firstD3, image[firstD3], std::uint8_t(image[firstD3] & ~0x08), 0x08}},
  };
  for (const Case& c : cases) {
    const operations::Differences found = operations::FindDifferences(c.judgement, c.image, c.chip, c.limit);
    EXPECT_EQ(found.count, c.count) << c.what;
    // Fatal, unlike the count check, because front() below needs a list that is not empty.
    ASSERT_EQ(found.listed.size(), c.listed) << c.what;
    if (c.listed == 0) continue;
    EXPECT_EQ(found.listed.front(), c.first) << c.what;
    // Strictly rising, so an address listed twice fails as well.
    for (std::size_t i = 1; i < found.listed.size(); ++i)
      EXPECT_LT(found.listed[i - 1].address, found.listed[i].address) << c.what << ": by rising address";
    for (const ByteDifference& d : found.listed) {
      EXPECT_EQ(d.chip, c.chip[d.address]) << c.what;
      EXPECT_NE(d.bits, 0) << c.what;
      // The plain XOR holds for Equal alone. Programmable reports only bits that the image needs
      // at 1 and the chip has at 0: 0x1F over 0x0F gives 0x10.
      if (c.judgement == Judgement::Equal) {
        EXPECT_EQ(d.bits, d.image ^ d.chip) << c.what;
      }
    }
  }
}

TEST(DifferencesTest, StepLogLinesGiveTheCountThenAnAddressALine) {
  const ChipBytes erased = image::ErasedImage();
  // The higher address is set first, yet the expected lines begin with 0010: their order comes
  // from the address.
  const ChipBytes image = With(With(erased, 0x7FF, 0x5A), 0x010, 0x00);
  // At 0x010 the chip's extra 1 can still be programmed to 0, so Programmable leaves that byte
  // out. At 0x7FF, 0x5A over 0xA5 needs all four of its 1 bits back.
  const ChipBytes chip = With(With(erased, 0x7FF, 0xA5), 0x010, 0x08);
  using Lines = std::vector<std::string>;
  struct Case {
    Judgement judgement;
    Lines expected;
  } cases[] = {
      {Judgement::Equal,
       {"Несовпадающих байтов: 2", "Адрес 0010: буфер 00, микросхема 08, биты 00001000",
        "Адрес 07FF: буфер 5A, микросхема A5, биты 11111111"}},
      {Judgement::Erased, {"Нестертых байтов: 2", "Адрес 0010: микросхема 08, биты 11110111"}},
      {Judgement::Programmable,
       {"Байтов, требующих стирания: 1", "Адрес 07FF: буфер 5A, микросхема A5, биты 01011010"}},
      {Judgement::None, {}},
  };
  for (const Case& c : cases) {
    // The limit comes from the judgement, as in a real log. For Erased it lets one address through
    // although the count line says 2.
    const auto found =
        operations::FindDifferences(c.judgement, image, chip, operations::DifferencesInLog(c.judgement));
    // Judgement::None must give no lines at all, not even a count of zero.
    EXPECT_EQ(operations::DifferenceLines(c.judgement, found), c.expected);
  }
}

}  // namespace
