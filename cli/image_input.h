// The image a command line takes from a file, by the window program's
// rules for "Открыть" where there is no one to ask: the file's first 2048
// bytes; a longer file only with --first-2048, a shorter or empty one never.
// A file of Intel HEX or S-records (image/text_images.h) is told by its content
// and gives the bytes its records describe; --offset picks the 2048 bytes
// of a larger raw or text image from an address on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/chip_image.h"

namespace cli {

struct ImageInput {
  bool taken = false;
  image::ChipBytes bytes{};
  std::string reason;  // why not, in the window program's words where it has them
};

// The part --offset picks: the chip's address 0 is the image's `offset`.
struct ImagePart {
  std::uint32_t offset = 0;
  bool chosen = false;
  std::string text;  // as given, for messages
};

// Judges what a raw file held: `length` its whole length (-1: unknown), `first`
// the bytes read from its start (up to 2048).
ImageInput JudgeImageFile(std::int64_t length, const std::vector<std::uint8_t>& first, bool first2048);

// Reads the file ("-": the standard input) and judges it.
ImageInput ReadImageInput(const std::string& path, bool first2048, const ImagePart& part = {});

}  // namespace cli
