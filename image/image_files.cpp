#include "image/image_files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/chip_image.h"
#include "image/hex_view.h"
#include "image/image_file_texts.h"
#include "image/text_images.h"
#include "objects/objects.h"
#include "os/file.h"
#include "toolkit/toolkit.h"

namespace image {
namespace {

constexpr const char* kOpenTitle = "Открыть файл";
// A bare line feed, as the box shows it: no carriage return before it.
constexpr const char* kTooLongQuestion = "\nОткрыть часть файла?";
constexpr const char* kSaveTitle = "Сохранение";
constexpr const char* kSavePattern = "Binary (*.Bin)|*.Bin";
constexpr const char* kSaveFailedTitle = "Ошибка";
// "Ошибка в строке 3: неверная контрольная сумма."
constexpr const char* kBadRecordTextBeforeLine = "Ошибка в строке ";

constexpr const char* kImageExtension = "BIN";
constexpr const char* kAppendedExtension = ".bin";

void ShowError(const char* title, const std::string& text) {
  toolkit::Ui().MessageBox(title, text, toolkit::MbIconError | toolkit::MbOk);
}

// The 8-bit upper-casing of the Windows code page maps only the ASCII
// letters onto "B", "I" and "N"; path bytes here are UTF-8, so a dotless ı
// (two bytes) never spells the extension.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasImageExtension(const std::string& path) {
  std::size_t mark = path.find_last_of(".\\/");
  if (mark == std::string::npos || path[mark] != '.') return false;
  std::string extension = path.substr(mark + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), UpperAscii);
  return extension == kImageExtension;
}

bool IsBlank(std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// The file's first bytes, as far as they tell its format: the blank space
// and the first line where the first other character can start a record
// (":" or "S"), that one byte otherwise; at most `limit`. A raw file's
// question and the read of its bytes come after this as they would without
// it: a file that cannot be read or is cut meanwhile shows at that read.
std::vector<std::uint8_t> ReadFormatHead(os::File& file, std::size_t limit) {
  std::vector<std::uint8_t> head;
  bool inRecord = false;
  std::uint8_t byte = 0;
  while (head.size() < limit && file.Read(&byte, 1) == 1) {
    head.push_back(byte);
    if (inRecord) {
      if (byte == '\r' || byte == '\n') break;
    } else if (byte == ':' || byte == 'S') {
      inRecord = true;
    } else if (!IsBlank(byte)) {
      break;
    }
  }
  return head;
}

// The chip's bytes from a file of records whose first bytes are `text`;
// nothing, with the box shown, when the file cannot be read whole or a
// record is bad.
std::optional<ChipBytes> ReadRecords(os::File& file, ImageFormat format, std::vector<std::uint8_t> text) {
  std::vector<std::uint8_t> rest;
  if (!file.ReadAll(&rest, kTextImageLimit - text.size())) {
    const bool tooLong = file.Failure().kind == os::FileFailure::Kind::TooLarge;
    ShowError(kOpenFailedTitle, tooLong ? kTextTooLongText : kOpenFailedText);
    return std::nullopt;
  }
  text.insert(text.end(), rest.begin(), rest.end());
  const TextImage records = ParseTextImage(
      format, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), 0, false);
  if (!records.taken) {
    ShowError(kOpenFailedTitle,
              kBadRecordTextBeforeLine + std::to_string(records.line) + ": " + records.problem + ".");
    return std::nullopt;
  }
  return records.bytes;
}

}  // namespace

void OpenImageFile(ChipBytes& image) {
  auto& ui = toolkit::Ui();
  const std::string path = ui.OpenFileRequester(kOpenTitle, "", "", 0);
  if (path.empty()) return;

  os::File file(path, os::File::Mode::Read);
  const std::int64_t length = file.Length();
  if (!file.IsOpen() || length < 0) {
    ShowError(kOpenFailedTitle, kOpenFailedText);
    return;
  }
  if (length == 0) {
    ShowError(kEmptyTitle, kEmptyText);
    return;
  }

  const std::size_t inImage = static_cast<std::size_t>(std::min<std::int64_t>(length, kChipSize));
  std::vector<std::uint8_t> head = ReadFormatHead(file, inImage);
  const ImageFormat format = RecogniseFormat(head);
  if (format != ImageFormat::Raw) {
    std::optional<ChipBytes> records = ReadRecords(file, format, std::move(head));
    if (!records) return;
    image = *records;
    RenderHexView(image);
    ui.SetStatusText(objects::kStatusBar, 0, path);
    return;
  }

  if (length > kChipSize) {
    const std::string question = kTooLongTextBeforeLength + std::to_string(length) + kTooLongLengthWords +
                                 kTooLongOffer + kTooLongQuestion;
    if (ui.MessageBox(kTooLongTitle, question, toolkit::MbIconError | toolkit::MbYesNo) != toolkit::IdYes)
      return;
  }

  // The bytes land in the image only when all of them came: a read that
  // delivers less than the length promised (an I/O error, a file cut
  // meanwhile) would otherwise pass a partial file off as the whole one.
  ChipBytes read;
  std::copy(head.begin(), head.end(), read.begin());
  const std::size_t rest = inImage - head.size();
  if (file.Read(read.data() + head.size(), rest) != rest) {
    ShowError(kOpenFailedTitle, kOpenFailedText);
    return;
  }

  image = ErasedImage();
  std::copy_n(read.begin(), inImage, image.begin());
  RenderHexView(image);
  ui.SetStatusText(objects::kStatusBar, 0, path);
}

void SaveImageFileAs(const ChipBytes& image) {
  auto& ui = toolkit::Ui();
  std::string path = ui.SaveFileRequester(kSaveTitle, "", kSavePattern, 0);
  if (path.empty()) return;
  if (!HasImageExtension(path)) path += kAppendedExtension;

  os::File file(path, os::File::Mode::Create);
  if (!file.IsOpen()) {
    ShowError(kSaveFailedTitle, kSaveFailedText);
    return;
  }
  // Writes are buffered, so a full disk or an I/O error mostly shows only
  // at the close; either way the file on disk is not the image, and the
  // operator must not be told it was saved. A name that is new goes again.
  bool written = true;
  for (std::uint8_t byte : image) written = file.WriteByte(byte) && written;
  written = file.CloseOrRemoveCreated() && written;
  if (!written) {
    ShowError(kSaveFailedTitle, kSaveFailedText);
    return;
  }
  ui.SetStatusText(objects::kStatusBar, 0, path);
}

}  // namespace image
