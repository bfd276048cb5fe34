// The hex view: a read-only editor gadget (object 14) of the main window
// that always shows FormatHexDump of the chip image it was last given. Only
// RenderHexView replaces its text.
#pragma once

#include <string>

#include "image/chip_image.h"

namespace image {

inline constexpr int kHexDumpLength = 4606;

// 64 lines of "AAAA: " and 32 bytes as upper-case hex digits, CR LF between
// lines and none after the last: always 4606 characters.
std::string FormatHexDump(const ChipBytes& bytes);

// Creates gadget 14 in the current window and sends it its ten set-up
// messages: the nine of its look and one that keeps no undo history, so
// that a view refreshed on every read does not grow by every text it held.
void CreateHexView();

// Replaces the view's whole text with the dump of the image.
void RenderHexView(const ChipBytes& image);

}  // namespace image
