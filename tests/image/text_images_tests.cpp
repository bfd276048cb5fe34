// Intel HEX and S-record images from a table of cases: good files, a bad
// checksum, a gap, data out of range, extended addresses, an offset that
// picks a part; and how a file's first bytes tell its format. The window
// program and the command line read them alike.
#include "image/text_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using image::ImageFormat;

// The span borrows the string's memory, so the string must outlive it; callers here pass a named
// string that lives through the call. The length comes from size(), not from a terminating zero,
// so a zero byte inside the text is still seen.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A text format is named only for a whole, well-formed first line: blank space before it is passed
// over, but a missing line end, a digit that is not hexadecimal or an S without a digit after it
// gives Raw.
TEST(TextImages, TheFirstLineTellsTheFormat) {
  const struct {
    // A std::string, not a char pointer, because one row holds a zero byte as its third of five
    // and is built with an explicit length to keep it.
    std::string start;
    ImageFormat format;
  } cases[] = {
      {":0300000001020317\n", ImageFormat::IntelHex},
      {"\r\n  :00000001FF\r\n", ImageFormat::IntelHex},
      {"S00600004844521B\n", ImageFormat::SRecords},
      {"S9030000FC\r\n", ImageFormat::SRecords},
      {":00000001FF", ImageFormat::Raw},  // no end of line: cut off, or raw bytes
      {":0000zz01FF\n", ImageFormat::Raw},
      {"S", ImageFormat::Raw},
      {"SX030000FC\n", ImageFormat::Raw},
      {std::string("\x3a\x31\x00\xff\n", 5), ImageFormat::Raw},
      {"", ImageFormat::Raw},
  };
  for (const auto& c : cases) EXPECT_EQ(image::RecogniseFormat(Bytes(c.start)), c.format) << c.start;
}

// Checksums in the rows are worked out by hand. Intel HEX makes all bytes sum to 0 modulo 256:
// 03+00+10+00+01+02+03 is 0x19, so E7. An S-record takes the complement of the sum: 05+00+10+01+02
// is 0x18, so again E7.
TEST(TextImages, RecordsGiveTheChipsBytes) {
  struct Case {
    const char* what;
    ImageFormat format;
    std::string text;
    // The file address that lands on chip byte 0. With 0x10000, a linear address record of 0001
    // followed by data at 0005 means 0x10005, which is chip byte 5.
    std::uint32_t offset;
    // Decides what happens to data outside the chip's range: when false the file is refused, when
    // true that data is left out without a complaint, as AA BB at address 0 is with offset 0x800.
    bool offsetChosen;
    const char* reason;                 // "" when taken
    // Keys are chip addresses, after the offset is taken off. Refused rows leave it empty, since
    // their bytes are not compared.
    std::map<int, std::uint8_t> bytes;  // the bytes that are not 0xFF
  } cases[] = {
      {"three bytes, and a gap before and after",
       ImageFormat::IntelHex,
       ":03001000010203E7\n:00000001FF\n",
       0,
       false,
       "",
       {{0x10, 1}, {0x11, 2}, {0x12, 3}}},
      {"lower-case digits, CR LF, a start address",
       ImageFormat::IntelHex,
       ":0400000500000000f7\r\n:0107ff00aa4f\r\n:00000001ff\r\n",
       0,
       false,
       "",
       {{0x7FF, 0xAA}}},
      {"a bad checksum",
       ImageFormat::IntelHex,
       ":03001000010203E8\n:00000001FF\n",
       0,
       false,
       "строка 1: неверная контрольная сумма",
       {}},
      {"a record shorter than its count",
       ImageFormat::IntelHex,
       ":03001000010203\n:00000001FF\n",
       0,
       false,
       "строка 1: это не запись Intel HEX",
       {}},
      {"no end record",
       ImageFormat::IntelHex,
       ":03001000010203E7\n",
       0,
       false,
       "строка 1: нет записи конца файла",
       {}},
      {"an unknown type",
       ImageFormat::IntelHex,
       ":00000006FA\n",
       0,
       false,
       "строка 1: неизвестный тип записи 06",
       {}},
      {"data past 2 KB",
       ImageFormat::IntelHex,
       ":02000000AABB99\n:010800001CDB\n:00000001FF\n",
       0,
       false,
       "строка 2: данные по адресу 0x0800 не входят в 2048 байт микросхемы",
       {}},
      {"--offset 0x800 picks the second part",
       ImageFormat::IntelHex,
       ":02000000AABB99\n:010800001CDB\n:00000001FF\n",
       0x800,
       true,
       "",
       {{0, 0x1C}}},
      {"a linear address: 0x10000 on",
       ImageFormat::IntelHex,
       ":020000040001F9\n:0100050042B8\n:00000001FF\n",
       0x10000,
       true,
       "",
       {{5, 0x42}}},
      {"a segment address: 0x1000 * 16 on",
       ImageFormat::IntelHex,
       ":020000021000EC\n:0100050042B8\n:00000001FF\n",
       0x10000,
       true,
       "",
       {{5, 0x42}}},
      {"a linear address outside without an offset",
       ImageFormat::IntelHex,
       ":020000040001F9\n:0100050042B8\n:00000001FF\n",
       0,
       false,
       "строка 2: данные по адресу 0x10005 не входят в 2048 байт микросхемы",
       {}},
      {"S1 with a header, a count and S9",
       ImageFormat::SRecords,
       "S00600004844521B\nS10500100102E7\nS5030001FB\nS9030000FC\n",
       0,
       false,
       "",
       {{0x10, 1}, {0x11, 2}}},
      {"S2 and S8, S3 and S7",
       ImageFormat::SRecords,
       "S2050007FF559F\nS804000000FB\n",
       0,
       false,
       "",
       {{0x7FF, 0x55}}},
      {"S3 at 0x800 with --offset 0x800",
       ImageFormat::SRecords,
       "S30600000800777A\nS70500000000FA\n",
       0x800,
       true,
       "",
       {{0, 0x77}}},
      {"an S-record's bad checksum",
       ImageFormat::SRecords,
       "S10500100102E8\nS9030000FC\n",
       0,
       false,
       "строка 1: неверная контрольная сумма",
       {}},
      {"S4 is no type",
       ImageFormat::SRecords,
       "S4030000FC\n",
       0,
       false,
       "строка 1: неизвестный тип записи S4",
       {}},
      {"a line that is no record",
       ImageFormat::SRecords,
       "S10500100102E7\n\nhello\n",
       0,
       false,
       "строка 3: это не запись Motorola S",
       {}},
      {"S-records without an end",
       ImageFormat::SRecords,
       "S10500100102E7\n",
       0,
       false,
       "строка 1: нет записи конца файла",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const image::TextImage image = image::ParseTextImage(c.format, c.text, c.offset, c.offsetChosen);
    EXPECT_EQ(image.reason, c.reason);
    EXPECT_EQ(image.taken, std::string(c.reason).empty());
    // The reason is the line and the problem, told apart for the window's box.
    if (!image.taken) {
      EXPECT_EQ(image.reason, "строка " + std::to_string(image.line) + ": " + image.problem);
    }
    // The flag must be set for the out-of-range refusal alone, recognised here by its wording. It
    // must stay false when a chosen offset leaves data out.
    EXPECT_EQ(image.outside, std::string(c.reason).find("данные по адресу") != std::string::npos);
    if (!image.taken) continue;
    // Walks the whole chip, not just the listed addresses, so a byte written where none was given
    // fails as well. The ASSERT stops the test at the first difference instead of reporting up to
    // 2048 of them.
    for (int a = 0; a < image::kChipSize; ++a) {
      const auto given = c.bytes.find(a);
      ASSERT_EQ(image.bytes[a], given == c.bytes.end() ? 0xFF : given->second) << a;
    }
  }
}

// What read --format writes: records that read back as the chip, with the
// formats' own first and last lines.
TEST(TextImages, TheChipWrittenAsRecordsReadsBack) {
  image::ChipBytes pattern;
  // 29 * a alone repeats every 256 bytes in its low byte; adding a >> 8 makes the pages differ, so
  // a record put in the wrong page is noticed. Address 1 holds 29, address 257 holds 30.
  for (int a = 0; a < image::kChipSize; ++a) pattern[a] = static_cast<std::uint8_t>(a * 29 + (a >> 8));
  // 32 digits are the 16 data bytes of one record. With count 0x10 they sum to 0x1000, hence
  // checksum 00; the S1 count 0x13 makes it 0x1003, hence FC.
  const std::string erasedData(32, 'F');
  const struct {
    ImageFormat format;
    std::string (*write)(const image::ChipBytes&);
    std::string firstOfErased;
    std::string lastLines;
    // 2048 / 16 gives 128 data records. Intel HEX adds its end record for 129; S-records add S0,
    // S5 and S9 for 131, and the S5 count 0080 is those 128.
    std::size_t lines;
  } cases[] = {
      {ImageFormat::IntelHex, image::IntelHexText, ":10000000" + erasedData + "00\r\n", "\r\n:00000001FF\r\n",
       129},
      {ImageFormat::SRecords, image::SRecordText, "S0030000FC\r\nS1130000" + erasedData + "FC\r\n",
       "\r\nS50300807C\r\nS9030000FC\r\n", 131},
  };
  for (const auto& c : cases) {
    const std::string erased = c.write(image::ErasedImage());
    EXPECT_EQ(erased.substr(0, c.firstOfErased.size()), c.firstOfErased);
    // The expected ending starts with CR LF, so it also checks that the record before it was
    // properly ended.
    EXPECT_EQ(erased.substr(erased.size() - c.lastLines.size()), c.lastLines);
    const std::string text = c.write(pattern);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), c.lines);
    EXPECT_EQ(image::RecogniseFormat(Bytes(text)), c.format);
    // No offset is chosen, so a record written past the chip's end would be refused here rather
    // than dropped unnoticed.
    const image::TextImage back = image::ParseTextImage(c.format, text, 0, false);
    EXPECT_EQ(back.reason, "");
    EXPECT_EQ(back.bytes, pattern);
  }
}

}  // namespace
