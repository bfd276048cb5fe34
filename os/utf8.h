// UTF-8 as the program's texts hold it and a Linux file name may not: the
// well-formed sequence at a place in a text, and the character it stands for.
#pragma once

#include <cstddef>
#include <string_view>

namespace os {

// The length of the well-formed UTF-8 sequence at `at` (no overlong form,
// no surrogate, nothing beyond U+10FFFF) with its character in *code; 0,
// *code untouched, when the bytes there are no such sequence.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t* code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Each lead byte's sequence length, the bits it gives and the least value
  // that needs that length (a smaller one is overlong).
  struct Lead {
    unsigned char first, last;
    std::size_t length;
    unsigned mask;
    char32_t least;
  };
  static constexpr Lead kLeads[] = {{0x00, 0x7F, 1, 0x7F, 0},
                                    {0xC2, 0xDF, 2, 0x1F, 0x80},
                                    {0xE0, 0xEF, 3, 0x0F, 0x800},
                                    {0xF0, 0xF4, 4, 0x07, 0x10000}};
  if (at >= text.size()) return 0;
  for (const Lead& lead : kLeads) {
    if (byte(at) < lead.first || byte(at) > lead.last) continue;
    if (at + lead.length > text.size()) return 0;
    char32_t value = byte(at) & lead.mask;
    for (std::size_t i = 1; i < lead.length; ++i) {
      if ((byte(at + i) & 0xC0) != 0x80) return 0;
      value = value << 6 | (byte(at + i) & 0x3F);
    }
    if (value < lead.least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return lead.length;
  }
  return 0;
}

}  // namespace os
