/*
 * Supplies the blank chip image, filled at run time with the erased value.
 */
#include "image/chip_image.h"

namespace image {

ChipBytes ErasedImage() {
  ChipBytes erased;
  erased.fill(kErasedByte);
  return erased;
}

}  // namespace image
