#include "cli/image_input.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "image/image_file_texts.h"
#include "image/text_images.h"
#include "os/file.h"
#include "os/standard_input.h"

namespace cli {
namespace {

using image::kChipSize;

// The command line's own words where the window program would ask.
constexpr const char* kMoreThanTheChip = "больше 2048";
constexpr const char* kFirst2048Hint = " Первые 2048 байт берёт --first-2048.";
constexpr const char* kShorterThanTheChip = " байт, а образ микросхемы К573РФ5 занимает ровно 2048 байт.";
constexpr const char* kShorterThanThePart = " байт: части в 2048 байт с --offset ";
constexpr const char* kShorterThanThePartTail = " в нём нет.";
// Data outside the chip's part is what --offset chooses.
constexpr const char* kOffsetHint = " (часть образа выбирает --offset)";

ImageInput Refused(std::string reason) {
  ImageInput input;
  input.reason = std::move(reason);
  return input;
}

// Reads up to `count` more bytes onto `bytes`; false on a read error.
using ReadMore = std::function<bool(std::vector<std::uint8_t>& bytes, std::size_t count)>;

// What follows the first bytes: records when they start with one, the part
// an offset picks, or the window program's judgement of raw bytes.
// `length` is -1 for a stream whose length is only known by reading it.
ImageInput Judge(std::int64_t length, std::vector<std::uint8_t> first, const ReadMore& readMore,
                 const ImagePart& part, bool first2048) {
  const image::ImageFormat format = image::RecogniseFormat(first);
  if (format != image::ImageFormat::Raw) {
    if (!readMore(first, image::kTextImageLimit + 1 - first.size())) return Refused(image::kOpenFailedText);
    if (first.size() > image::kTextImageLimit) return Refused(image::kTextTooLongText);
    const std::string_view text(reinterpret_cast<const char*>(first.data()), first.size());
    image::TextImage parsed = image::ParseTextImage(format, text, part.offset, part.chosen);
    if (!parsed.taken) return Refused(parsed.outside ? parsed.reason + kOffsetHint : parsed.reason);
    ImageInput input;
    input.taken = true;
    input.bytes = parsed.bytes;
    return input;
  }
  if (part.chosen) {
    const std::size_t end = std::size_t{part.offset} + kChipSize;
    if (!readMore(first, end - std::min(end, first.size()))) return Refused(image::kOpenFailedText);
    if (first.size() == 0) return Refused(image::kEmptyText);
    if (first.size() < end)
      return Refused(std::string(image::kTooLongTextBeforeLength) + std::to_string(first.size()) +
                     kShorterThanThePart + part.text + kShorterThanThePartTail);
    ImageInput input;
    input.taken = true;
    std::copy_n(first.begin() + part.offset, kChipSize, input.bytes.begin());
    return input;
  }
  if (length < 0) {
    // A stream: one byte past the image tells a longer one.
    if (!readMore(first, kChipSize + 1 - std::min<std::size_t>(first.size(), kChipSize + 1)))
      return Refused(image::kOpenFailedText);
    if (first.size() > static_cast<std::size_t>(kChipSize)) {
      first.resize(kChipSize);
      return JudgeImageFile(-2, first, first2048);
    }
    return JudgeImageFile(static_cast<std::int64_t>(first.size()), first, first2048);
  }
  return JudgeImageFile(length, first, first2048);
}

// A termination signal ends the wait for the standard input: the input is
// then not taken.
bool ReadStandardInputMore(std::vector<std::uint8_t>& bytes, std::size_t count) {
  std::size_t got = bytes.size();
  bytes.resize(got + count);
  while (count > 0) {
    const std::int64_t n = os::ReadStandardInput(bytes.data() + got, count);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return true;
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

ImageInput ReadImageInput(const std::string& path, bool first2048, const ImagePart& part) {
  if (path == "-") {
    std::vector<std::uint8_t> first;
    if (!ReadStandardInputMore(first, kChipSize)) return Refused(image::kOpenFailedText);
    return Judge(-1, std::move(first), ReadStandardInputMore, part, first2048);
  }
  os::File file(path, os::File::Mode::Read);
  const std::int64_t length = file.Length();
  if (!file.IsOpen() || length < 0) return Refused(image::kOpenFailedText);
  std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min<std::int64_t>(length, kChipSize)));
  // A read short of what the length promised (an I/O error, a file cut
  // meanwhile) is a file that cannot be read, not a shorter image.
  if (file.Read(first.data(), first.size()) != first.size()) return Refused(image::kOpenFailedText);
  const ReadMore readMore = [&](std::vector<std::uint8_t>& bytes, std::size_t count) {
    // No more than the file holds.
    const std::size_t left = static_cast<std::size_t>(length) - std::min<std::size_t>(length, bytes.size());
    const std::size_t wanted = std::min(count, left);
    const std::size_t had = bytes.size();
    bytes.resize(had + wanted);
    return file.Read(bytes.data() + had, wanted) == wanted;
  };
  return Judge(length, std::move(first), readMore, part, first2048);
}

}  // namespace cli
