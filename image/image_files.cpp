#include "image/image_files.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "image/chip_image.h"
#include "image/hex_view.h"
#include "image/image_file_texts.h"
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

  std::int64_t wanted = length;
  if (length > kChipSize) {
    const std::string question = kTooLongTextBeforeLength + std::to_string(length) + kTooLongLengthWords +
                                 kTooLongOffer + kTooLongQuestion;
    if (ui.MessageBox(kTooLongTitle, question, toolkit::MbIconError | toolkit::MbYesNo) != toolkit::IdYes)
      return;
    wanted = kChipSize;
  } else if (length == 0) {
    ShowError(kEmptyTitle, kEmptyText);
    return;
  }

  // The bytes land in the image only when all of them came: a read that
  // delivers less than the length promised (an I/O error, a file cut
  // meanwhile) would otherwise pass a partial file off as the whole one.
  ChipBytes read;
  const auto count = static_cast<std::size_t>(wanted);
  if (file.Read(read.data(), count) != count) {
    ShowError(kOpenFailedTitle, kOpenFailedText);
    return;
  }

  image = ErasedImage();
  std::copy_n(read.begin(), count, image.begin());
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
