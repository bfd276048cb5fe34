// The hex view: a read-only editor gadget (object 14) of the main window
// that always shows FormatHexDump of the chip image it was last given. Only
// RenderHexView replaces its text. MarkBytes marks bytes where a chip was
// found to differ, over their digits; the marks go with the text they were
// put on, at the next RenderHexView.
#pragma once

#include <string>
#include <vector>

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

// A stretch of the dump text, from its character `start` on.
struct TextRange {
  int start;
  int length;
  bool operator==(const TextRange&) const = default;
};

// Where the dump text shows the bytes at these addresses (in any order,
// each from 0 to 2047): the two digits of each byte, one stretch for each
// run of neighbouring addresses on a line, in address order.
std::vector<TextRange> ByteRanges(const std::vector<int>& addresses);

// Marks the bytes at these addresses, and only them, with the view's
// indicator: a box under their digits. The text, the caret, the selection
// and the scrolling stay as they were.
void MarkBytes(const std::vector<int>& addresses);

}  // namespace image
