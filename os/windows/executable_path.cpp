#include "os/executable_path.h"

#include <windows.h>

#include <string>

#include "os/windows/wide_text.h"

namespace os {

std::string ExecutablePath() {
  // A long path (up to 32767 characters) does not fit MAX_PATH: the buffer
  // grows until the name is not cut short.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return Narrow(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace os
