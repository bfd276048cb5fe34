// What the application keeps for one run, built at its start-up and handed
// down: the chip image (the link's, the hex view's, the image files') and
// the title caption (loaded from the settings file, replaced by the
// settings dialog's choice).
#pragma once

#include <string>

#include "image/chip_image.h"
#include "settings/title_caption.h"

namespace app {

struct ApplicationState {
  image::ChipBytes image = image::ErasedImage();
  std::string titleCaption = settings::kCaptionYes;
};

}  // namespace app
