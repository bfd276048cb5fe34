#include <windows.h>

#include <string>

#include "os/system_error.h"
#include "os/windows/wide_text.h"

namespace os {

// The system's message for the error, in the system's language, without
// its closing line break and full stop.
std::string SystemErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' ||
                              message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(error);
  return Narrow(message);
}

}  // namespace os
