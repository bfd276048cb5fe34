#include "cli/image_input.h"

#include <algorithm>
#include <vector>

#include "image/image_file_texts.h"
#include "os/file.h"
#include "os/standard_input.h"

namespace cli {
namespace {

using image::kChipSize;

// The command line's own words where the window program would ask.
constexpr const char* kMoreThanTheChip = "больше 2048";
constexpr const char* kFirst2048Hint = " Первые 2048 байт берёт --first-2048.";
constexpr const char* kShorterThanTheChip = " байт, а образ микросхемы К573РФ5 занимает ровно 2048 байт.";

ImageInput Refused(std::string reason) {
  ImageInput input;
  input.reason = std::move(reason);
  return input;
}

// The standard input is read to one byte past the image, which tells a
// longer input from one of exactly 2048 bytes; the length is then that count
// (or "more") and nothing after it is waited for. A termination signal ends
// the wait for it: the input is then not taken.
ImageInput ReadStandardInput(bool first2048) {
  std::vector<std::uint8_t> bytes(kChipSize + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::int64_t n = os::ReadStandardInput(bytes.data() + got, bytes.size() - got);
    if (n < 0) return Refused(image::kOpenFailedText);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (got > static_cast<std::size_t>(kChipSize)) {
    bytes.resize(kChipSize);
    return JudgeImageFile(-2, bytes, first2048);
  }
  return JudgeImageFile(static_cast<std::int64_t>(got), bytes, first2048);
}

}  // namespace

ImageInput JudgeImageFile(std::int64_t length, const std::vector<std::uint8_t>& first, bool first2048) {
  if (length == 0) return Refused(image::kEmptyText);
  // -2: longer than the image by an unknown amount (a pipe).
  if (length > kChipSize || length == -2) {
    if (!first2048) {
      std::string size = length > 0 ? std::to_string(length) : kMoreThanTheChip;
      return Refused(std::string(image::kTooLongTitle) + " " + image::kTooLongTextBeforeLength + size +
                     image::kTooLongLengthWords + kFirst2048Hint);
    }
  } else if (length < kChipSize) {
    return Refused(std::string(image::kTooLongTextBeforeLength) + std::to_string(length) +
                   kShorterThanTheChip);
  }
  if (first.size() < static_cast<std::size_t>(kChipSize)) return Refused(image::kOpenFailedText);
  ImageInput input;
  input.taken = true;
  std::copy_n(first.begin(), kChipSize, input.bytes.begin());
  return input;
}

ImageInput ReadImageInput(const std::string& path, bool first2048) {
  if (path == "-") return ReadStandardInput(first2048);
  os::File file(path, os::File::Mode::Read);
  const std::int64_t length = file.Length();
  if (!file.IsOpen() || length < 0) return Refused(image::kOpenFailedText);
  std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min<std::int64_t>(length, kChipSize)));
  // A read short of what the length promised (an I/O error, a file cut
  // meanwhile) is a file that cannot be read, not a shorter image.
  if (file.Read(first.data(), first.size()) != first.size()) return Refused(image::kOpenFailedText);
  return JudgeImageFile(length, first, first2048);
}

}  // namespace cli
