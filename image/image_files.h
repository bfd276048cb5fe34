// Image files: raw chip images without header. OpenImageFile loads the
// first 2048 bytes of a file the operator picks into the chip image;
// SaveImageFileAs writes the image as a 2048-byte ".bin" file. After a
// success the status bar shows the file's path.
#pragma once

namespace image {

void OpenImageFile();
void SaveImageFileAs();

}  // namespace image
