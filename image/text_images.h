// Chip images as assemblers and ROM archives give them, told from raw bytes
// by their content: Intel HEX (data 00, end 01, segment 02 and linear 04
// addresses; the start addresses 03 and 05 are taken and left aside) and
// Motorola S-records (S1, S2, S3 data with their S9, S8, S7 ends; the S0
// header and the S5, S6 counts taken), every record's checksum verified.
// A bad record refuses the whole file, with its line number. The window
// program's "Открыть" and the command line's inputs read them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image/chip_image.h"

namespace image {

enum class ImageFormat { Raw, IntelHex, SRecords };

// A text image is read whole, up to this many bytes; none from an EPROM
// programmer's world comes near it.
inline constexpr std::size_t kTextImageLimit = 16 << 20;

// What a file's first bytes say it is: a text format when its first line
// (after blank space) is one record of it; raw bytes otherwise.
ImageFormat RecogniseFormat(std::span<const std::uint8_t> start);

struct TextImage {
  bool taken = false;
  ChipBytes bytes{};
  // Why not: the line of the record at fault (from 1), what is wrong with
  // it ("неверная контрольная сумма"), and both as one text ("строка 3:
  // неверная контрольная сумма").
  int line = 0;
  std::string problem;
  std::string reason;
  // The refusal is data outside the chip's 2048 bytes, which a chosen
  // offset could have taken.
  bool outside = false;
};

// The chip's 2048 bytes from `offset` on of the memory the records
// describe, 0xFF where they give none. Without a chosen offset, data outside
// those 2048 bytes refuses the file with its address ("данные по адресу
// 0x0800 не входят в 2048 байт микросхемы"); with one, data outside the part
// it picks is left out.
TextImage ParseTextImage(ImageFormat format, std::string_view text, std::uint32_t offset, bool offsetChosen);

// The chip's bytes as records, 16 to a record, CR LF after each, as most
// programmers' and assemblers' tools write them: Intel HEX data records and
// its end record; S-records with an S0 header, S1 data, the S5 count and
// the S9 end.
std::string IntelHexText(const ChipBytes& bytes);
std::string SRecordText(const ChipBytes& bytes);

}  // namespace image
