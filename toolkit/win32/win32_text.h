// Texts cross between the application and Windows as UTF-8 inside and
// UTF-16 at every call: only the W calls are made, so no code page of the
// system's ever touches a text or a path.
#pragma once

#include "toolkit/win32/win32_api.h"

#include <string>

namespace toolkit::detail {

inline std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

inline std::string Narrow(const wchar_t* text, std::size_t size) {
  if (size == 0) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text, int(size), nullptr, 0, nullptr, nullptr);
  std::string narrow(std::size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, int(size), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

inline std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

// A window's text (a title, a button's or a label's), as UTF-8.
inline std::string WindowText(HWND window) {
  if (!window || !IsWindow(window)) return {};
  int length = GetWindowTextLengthW(window);
  std::wstring text(std::size_t(length) + 1, L'\0');
  int got = GetWindowTextW(window, text.data(), length + 1);
  return Narrow(text.data(), std::size_t(got));
}

}  // namespace toolkit::detail
