// Image files: raw chip images without header. OpenImageFile loads the
// first 2048 bytes of a file the operator picks into the chip image (the
// rest erased) and shows it in the hex view; SaveImageFileAs writes the
// image as a 2048-byte ".bin" file. After a success the status bar shows the
// file's path.
#pragma once

#include "image/chip_image.h"

namespace image {

void OpenImageFile(ChipBytes& image);
void SaveImageFileAs(const ChipBytes& image);

}  // namespace image
