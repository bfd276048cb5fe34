#include "image/chip_image.h"

namespace image {

ChipBytes& ChipImage() {
  static ChipBytes bytes = [] {
    ChipBytes erased;
    erased.fill(kErasedByte);
    return erased;
  }();
  return bytes;
}

void EraseChipImage() { ChipImage().fill(kErasedByte); }

}  // namespace image
