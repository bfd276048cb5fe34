// Image files: raw chip images without header, and Intel HEX and S-records
// (text_images.h), told by their content. OpenImageFile loads the first
// 2048 bytes of a raw file the operator picks into the chip image (the rest
// erased), or the chip's 2048 bytes that a file of records gives (a bad
// record, or data past them, refuses it with its line), and shows it in the
// hex view; SaveImageFileAs writes the image as a 2048-byte ".bin" file of
// raw bytes. After a success the status bar shows the file's path.
#pragma once

#include "image/chip_image.h"

namespace image {

void OpenImageFile(ChipBytes& image);
void SaveImageFileAs(const ChipBytes& image);

}  // namespace image
