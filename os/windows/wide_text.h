// Texts cross into Windows as UTF-16 and come back as UTF-8: every call the
// Windows implementations make is a W call, so that no text depends on the
// ANSI code page the process happens to have.
#pragma once

#include <string>
#include <string_view>

namespace os {

// UTF-8 to UTF-16; a byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

}  // namespace os
