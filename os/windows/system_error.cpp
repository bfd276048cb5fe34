#include <windows.h>

#include <cstring>
#include <string>

#include "os/system_error.h"
#include "os/windows/wide_text.h"

namespace os {

// The system's message for the error, without its closing line break and
// full stop, in the user's language: language 0 asks for the thread's, then
// the user's, then the system's, as far as Windows has its messages in it.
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

std::string RuntimeErrorText(int error) { return std::strerror(error); }

}  // namespace os
