// Texts cross between the application and Windows as UTF-8 inside and
// UTF-16 at every call: only the W calls are made, so no code page of the
// system's ever touches a text or a path.
#pragma once

#include "os/windows/wide_text.h"
#include "toolkit/win32/win32_api.h"

#include <string>

namespace toolkit::detail {

using os::Narrow;
using os::Widen;

inline std::string Narrow(const wchar_t* text, std::size_t size) { return os::Narrow({text, size}); }

// A window's text (a title, a button's or a label's), as UTF-8.
inline std::string WindowText(HWND window) {
  if (!window || !IsWindow(window)) return {};
  int length = GetWindowTextLengthW(window);
  std::wstring text(std::size_t(length) + 1, L'\0');
  int got = GetWindowTextW(window, text.data(), length + 1);
  return Narrow(text.data(), std::size_t(got));
}

}  // namespace toolkit::detail
