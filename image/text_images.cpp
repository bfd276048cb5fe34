/*
 * Turns Intel HEX and Motorola S-record text into chip images and writes images back as such text.
 * RecogniseFormat judges the format from a file's first bytes; ParseTextImage then sets up one
 * Memory and passes it to the parser of that format. The parser draws trimmed lines from Lines,
 * checks each record's shape and checksum before using it, and lays data through Memory::Put. It
 * ends either in Memory::Taken at an end record or in Refused with the line number. Both writers
 * build their lines with Record.
 */
#include "image/text_images.h"

#include <optional>
#include <vector>

namespace image {
namespace {

constexpr const char* kNotARecord = "это не запись ";
constexpr const char* kBadChecksum = "неверная контрольная сумма";
constexpr const char* kUnknownType = "неизвестный тип записи ";
constexpr const char* kNoEnd = "нет записи конца файла";
constexpr const char* kOutside = "данные по адресу 0x";
constexpr const char* kOutsideTail = " не входят в 2048 байт микросхемы";
constexpr const char* kLine = "строка ";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsHexText(std::string_view text) {
  for (char c : text)
    if (HexDigit(c) < 0) return false;
  return true;
}

// Pairs of hex digits as bytes; empty when the count is odd or one is no digit.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text) {
  // Empty text passes and gives an empty vector, not nullopt, so callers check the size before
  // they read the count byte.
  if (text.size() % 2 != 0 || !IsHexText(text)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
  return bytes;
}

// At least `digits` upper-case hex digits, as the step log shows addresses.
std::string Hex(std::uint32_t value, std::size_t digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The body runs once even for 0, and `digits` is only a minimum: with 4, 0x800 gives "0800" and
  // 0x12345 gives "12345".
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0 || text.size() < digits);
  return text;
}

// The bytes the records give, laid into the chip's part of memory.
class Memory {
 public:
  Memory(std::uint32_t offset, bool offsetChosen) : offset_(offset), offsetChosen_(offsetChosen) {
    // Starting from the erased image leaves 0xFF at each address no record gives.
    image_.bytes = ErasedImage();
  }
  // False, with the problem, when a byte falls outside and no offset was chosen.
  bool Put(std::uint64_t address, std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      // The sum is 64 bits wide, so a record that runs past 0xFFFFFFFF does not wrap round to
      // address 0.
      const std::uint64_t at = address + i;
      // The first test keeps the unsigned subtraction from wrapping. With offset 0x1000, address
      // 0x1000 is chip byte 0, 0x17FF is byte 2047 and 0x1800 is outside. With a chosen offset,
      // outside bytes are passed over silently; where records overlap, the later one wins.
      if (at >= offset_ && at - offset_ < static_cast<std::uint64_t>(kChipSize)) {
        image_.bytes[at - offset_] = data[i];
      } else if (!offsetChosen_) {
        problem_ = kOutside + Hex(static_cast<std::uint32_t>(at), 4) + kOutsideTail;
        return false;
      }
    }
    return true;
  }
  const std::string& Problem() const { return problem_; }
  TextImage Taken() {
    image_.taken = true;
    return image_;
  }

 private:
  std::uint32_t offset_;
  bool offsetChosen_;
  TextImage image_;
  std::string problem_;
};

// Blank lines are skipped but still counted, so `number` matches the line an editor shows. A line
// handed out has at least one character, which lets the parsers read line[0] unchecked.
struct Lines {
  std::string_view text;
  std::size_t at = 0;
  int number = 0;
  // The next line without its end and blank space; false at the end.
  bool Next(std::string_view& line) {
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      line = text.substr(at, end - at);
      // After a last line without a line feed this is one past the text's size, and the loop test
      // then ends the walk.
      at = end + 1;
      ++number;
      const std::size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string_view::npos) continue;
      line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
      return true;
    }
    return false;
  }
};

// `problem` is the bare cause, `reason` the same with the line before it. Bytes already laid into
// Memory are not carried over.
TextImage Refused(int line, const std::string& why, bool outside = false) {
  TextImage image;
  image.line = line;
  image.problem = why;
  image.reason = kLine + std::to_string(line) + ": " + why;
  image.outside = outside;
  return image;
}

TextImage ParseIntelHex(std::string_view text, Memory& memory) {
  Lines lines{text};
  std::string_view line;
  std::uint32_t base = 0;
  while (lines.Next(line)) {
    const auto bytes = line[0] == ':' ? HexBytes(line.substr(1)) : std::nullopt;
    // Five bytes are the least: count, two of address, type and checksum. The size test comes
    // before the count is trusted, so `data` below stays within the record.
    if (!bytes || bytes->size() < 5 || bytes->size() != 5u + (*bytes)[0])
      return Refused(lines.number, std::string(kNotARecord) + "Intel HEX");
    std::uint8_t sum = 0;
    for (std::uint8_t b : *bytes) sum = static_cast<std::uint8_t>(sum + b);
    // The checksum brings the sum of all bytes to 0 modulo 256: in ":00000001FF", 01 + FF = 0x100.
    if (sum != 0) return Refused(lines.number, kBadChecksum);
    const std::uint8_t count = (*bytes)[0];
    const std::uint32_t address = (*bytes)[1] << 8 | (*bytes)[2];
    const std::uint8_t type = (*bytes)[3];
    const std::span<const std::uint8_t> data(bytes->data() + 4, count);
    switch (type) {
      case 0x00:
        if (!memory.Put(std::uint64_t{base} + address, data))
          return Refused(lines.number, memory.Problem(), true);
        break;
      // Text after the end record is not looked at.
      case 0x01: return memory.Taken();
      case 0x02:
      case 0x04:
        if (count != 2) return Refused(lines.number, std::string(kNotARecord) + "Intel HEX");
        // Type 02 gives a base in units of 16, type 04 the upper 16 bits: 0x1000 in the first and
        // 0x0001 in the second both mean 0x10000. The new base replaces the old one and holds for
        // the data records that follow.
        base = static_cast<std::uint32_t>(data[0] << 8 | data[1]) << (type == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05: break;  // where a program starts: nothing of the chip's bytes
      default: return Refused(lines.number, kUnknownType + Hex(type, 2));
    }
  }
  // Without an end record the text may have been cut short, so it is refused even if each line was
  // good.
  return Refused(lines.number, kNoEnd);
}

// The address length of each S-record type, 0 for a type there is not.
constexpr int kSAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

TextImage ParseSRecords(std::string_view text, Memory& memory) {
  Lines lines{text};
  std::string_view line;
  while (lines.Next(line)) {
    const int type = line.size() >= 2 && line[0] == 'S' ? line[1] - '0' : -1;
    // The range test also covers a character that is no digit ("SA" gives 17) and protects the
    // table index below.
    const auto bytes = type >= 0 && type <= 9 ? HexBytes(line.substr(2)) : std::nullopt;
    // The count covers address, data and checksum but not itself: "S9030000FC" has count 3 and
    // four bytes.
    if (!bytes || bytes->empty() || bytes->size() != 1u + (*bytes)[0])
      return Refused(lines.number, std::string(kNotARecord) + "Motorola S");
    const int addressBytes = kSAddressBytes[type];
    if (addressBytes == 0) return Refused(lines.number, kUnknownType + std::string(line.substr(0, 2)));
    // Without room for count, address and checksum, the unsigned length of `data` below would
    // wrap.
    if (static_cast<int>(bytes->size()) < 2 + addressBytes)
      return Refused(lines.number, std::string(kNotARecord) + "Motorola S");
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes->size(); ++i) sum = static_cast<std::uint8_t>(sum + (*bytes)[i]);
    // The last byte is the ones' complement of the sum of the others: 03 + 00 + 00 gives FC.
    if (static_cast<std::uint8_t>(~sum) != bytes->back()) return Refused(lines.number, kBadChecksum);
    std::uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) address = address << 8 | (*bytes)[1 + i];
    const std::span<const std::uint8_t> data(bytes->data() + 1 + addressBytes,
                                             bytes->size() - 2 - addressBytes);
    // Types 0, 5 and 6 have passed the same checks but lay no bytes.
    if (type >= 1 && type <= 3 && !memory.Put(address, data))
      return Refused(lines.number, memory.Problem(), true);
    if (type >= 7) return memory.Taken();
  }
  return Refused(lines.number, kNoEnd);
}

// Must divide kChipSize, since both writers copy whole records without a check at the end; 2048 /
// 16 makes 128 records.
constexpr int kBytesPerRecord = 16;

// One record: its bytes in hex, then the checksum the format wants.
std::string Record(const char* start, const std::vector<std::uint8_t>& bytes, bool onesComplement) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  std::string text = start;
  for (std::uint8_t b : bytes) text += Hex(b, 2);
  // Both operators work on an int, and the cast keeps the low byte: -1 becomes FF, ~3 becomes FC.
  text += Hex(static_cast<std::uint8_t>(onesComplement ? ~sum : -sum), 2);
  return text + "\r\n";
}
}  // namespace

// Looks at the first non-blank line alone and leaves length and checksum to the parsers. The
// minimum of four characters also keeps line[1] in range.
ImageFormat RecogniseFormat(std::span<const std::uint8_t> start) {
  std::size_t at = 0;
  while (at < start.size() &&
         (start[at] == ' ' || start[at] == '\t' || start[at] == '\r' || start[at] == '\n'))
    ++at;
  std::size_t end = at;
  while (end < start.size() && start[end] != '\r' && start[end] != '\n') ++end;
  // A first line cut off by the bytes looked at is not known to be one record.
  if (end == start.size() || end - at < 4) return ImageFormat::Raw;
  const std::string_view line(reinterpret_cast<const char*>(start.data()) + at, end - at);
  if (line[0] == ':' && IsHexText(line.substr(1))) return ImageFormat::IntelHex;
  if (line[0] == 'S' && line[1] >= '0' && line[1] <= '9' && IsHexText(line.substr(2)))
    return ImageFormat::SRecords;
  return ImageFormat::Raw;
}

TextImage ParseTextImage(ImageFormat format, std::string_view text, std::uint32_t offset, bool offsetChosen) {
  Memory memory(offset, offsetChosen);
  // Any other format, Raw included, goes to the Intel HEX parser, so callers sort out raw files
  // first.
  if (format == ImageFormat::SRecords) return ParseSRecords(text, memory);
  return ParseIntelHex(text, memory);
}

std::string IntelHexText(const ChipBytes& bytes) {
  std::string text;
  for (int address = 0; address < kChipSize; address += kBytesPerRecord) {
    // Count, address high and low byte, type 00. The last record starts at 0x07F0, so two address
    // bytes suffice and no base record is written.
    std::vector<std::uint8_t> record = {kBytesPerRecord, static_cast<std::uint8_t>(address >> 8),
                                        static_cast<std::uint8_t>(address), 0x00};
    record.insert(record.end(), bytes.begin() + address, bytes.begin() + address + kBytesPerRecord);
    text += Record(":", record, false);
  }
  return text + Record(":", {0x00, 0x00, 0x00, 0x01}, false);
}

std::string SRecordText(const ChipBytes& bytes) {
  std::string text = Record("S0", {0x03, 0x00, 0x00}, true);
  int records = 0;
  for (int address = 0; address < kChipSize; address += kBytesPerRecord, ++records) {
    // The count adds two address bytes and the checksum to the 16 data bytes: 0x13.
    std::vector<std::uint8_t> record = {kBytesPerRecord + 3, static_cast<std::uint8_t>(address >> 8),
                                        static_cast<std::uint8_t>(address)};
    record.insert(record.end(), bytes.begin() + address, bytes.begin() + address + kBytesPerRecord);
    text += Record("S1", record, true);
  }
  // Tells how many S1 records came before: 128 is 0x0080, which gives "S50300807C".
  text +=
      Record("S5", {0x03, static_cast<std::uint8_t>(records >> 8), static_cast<std::uint8_t>(records)}, true);
  return text + Record("S9", {0x03, 0x00, 0x00}, true);
}

}  // namespace image
