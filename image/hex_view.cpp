#include "image/hex_view.h"

#include <bitset>
#include <cstdint>

#include "objects/objects.h"
#include "toolkit/editor_messages.h"
#include "toolkit/toolkit.h"

namespace image {
namespace {

using namespace toolkit::editor;  // the component's message numbers

constexpr std::intptr_t kWhite = 0xFFFFFF;  // red, green and blue 255
// The component's colours are 0xBBGGRR.
constexpr std::intptr_t kMarkColour = 0x0000E0;  // red
constexpr std::intptr_t kMarkAlpha = 90;         // of 255: the digits stay legible on it
constexpr std::uintptr_t kMarkIndicator = INDICATOR_CONTAINER;

constexpr int kScratchSize = 10000;
constexpr int kBytesPerLine = 32;
constexpr int kLines = kChipSize / kBytesPerLine;
constexpr char kDigits[] = "0123456789ABCDEF";
// A line is its address, ": ", the bytes' digits and CR LF.
constexpr int kLineStride = 4 + 2 + 2 * kBytesPerLine + 2;
constexpr int kFirstDigit = 4 + 2;

struct SetupMessage {
  unsigned message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

std::intptr_t Pointer(const char* text) { return reinterpret_cast<std::intptr_t>(text); }

}  // namespace

std::string FormatHexDump(const ChipBytes& bytes) {
  std::string text;
  text.reserve(kScratchSize);
  for (int line = 0; line < kLines; ++line) {
    int address = line * kBytesPerLine;
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(address >> shift) & 0xF];
    text += ": ";
    for (int i = 0; i < kBytesPerLine; ++i) {
      std::uint8_t byte = bytes[address + i];
      text += kDigits[byte >> 4];
      text += kDigits[byte & 0xF];
    }
    if (line + 1 < kLines) text += "\r\n";
  }
  return text;
}

void CreateHexView() {
  auto& ui = toolkit::Ui();
  ui.CreateEditor(objects::kHexView, 10, 20, 590, 520, [](int, int) { return std::intptr_t{0}; });
  const SetupMessage setup[] = {
      {SCI_STYLESETFONT, STYLE_DEFAULT, Pointer("Courier New")},
      {SCI_STYLESETSIZE, STYLE_DEFAULT, 10},
      {SCI_SETMARGINWIDTHN, 0, 0},
      {SCI_SETMARGINWIDTHN, 1, 0},
      {SCI_SETMARGINWIDTHN, 2, 0},
      {SCI_SETHSCROLLBAR, 0, 0},
      {SCI_SETSELFORE, 1, kWhite},
      {SCI_SETCARETPERIOD, 0, 0},
      {SCI_USEPOPUP, 0, 0},
      // Read-only, the view has nothing to undo; collecting would keep
      // every text it was given, the whole dump again at each refresh.
      {SCI_SETUNDOCOLLECTION, 0, 0},
  };
  for (const auto& m : setup) ui.Send(objects::kHexView, m.message, m.wParam, m.lParam);
}

void RenderHexView(const ChipBytes& image) {
  std::string text = FormatHexDump(image);
  auto& ui = toolkit::Ui();
  ui.Send(objects::kHexView, SCI_SETREADONLY, 0, 0);
  ui.Send(objects::kHexView, SCI_SETTEXT, 0, Pointer(text.c_str()));
  ui.Send(objects::kHexView, SCI_SETREADONLY, 1, 0);
}

std::vector<TextRange> ByteRanges(const std::vector<int>& addresses) {
  std::bitset<kChipSize> marked;
  for (int address : addresses)
    if (address >= 0 && address < kChipSize) marked.set(static_cast<std::size_t>(address));
  std::vector<TextRange> ranges;
  for (int address = 0; address < kChipSize; ++address) {
    if (!marked[static_cast<std::size_t>(address)]) continue;
    const int start = address / kBytesPerLine * kLineStride + kFirstDigit + address % kBytesPerLine * 2;
    // A run goes on with the next address on the same line.
    const bool runGoesOn =
        !ranges.empty() && address % kBytesPerLine != 0 && marked[static_cast<std::size_t>(address - 1)];
    if (runGoesOn) {
      ranges.back().length += 2;
    } else {
      ranges.push_back({start, 2});
    }
  }
  return ranges;
}

void MarkBytes(const std::vector<int>& addresses) {
  auto& ui = toolkit::Ui();
  // The indicator's look, given with each marking: the view's set-up stays
  // as it is.
  const SetupMessage look[] = {
      {SCI_INDICSETSTYLE, kMarkIndicator, INDIC_STRAIGHTBOX}, {SCI_INDICSETFORE, kMarkIndicator, kMarkColour},
      {SCI_INDICSETALPHA, kMarkIndicator, kMarkAlpha},        {SCI_INDICSETUNDER, kMarkIndicator, 1},
      {SCI_SETINDICATORCURRENT, kMarkIndicator, 0},           {SCI_INDICATORCLEARRANGE, 0, kHexDumpLength},
  };
  for (const auto& m : look) ui.Send(objects::kHexView, m.message, m.wParam, m.lParam);
  for (const TextRange& range : ByteRanges(addresses))
    ui.Send(objects::kHexView, SCI_INDICATORFILLRANGE, static_cast<std::uintptr_t>(range.start),
            range.length);
}

}  // namespace image
