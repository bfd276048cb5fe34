#include "os/shared_library.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "os/windows/wide_text.h"

namespace os {
namespace {

class WindowsLibrary : public SharedLibrary {
 public:
  explicit WindowsLibrary(HMODULE module) : module_(module) {}
  ~WindowsLibrary() override { ::FreeLibrary(module_); }
  WindowsLibrary(const WindowsLibrary&) = delete;
  WindowsLibrary& operator=(const WindowsLibrary&) = delete;

  void* Symbol(const char* name) const override {
    FARPROC procedure = ::GetProcAddress(module_, name);
    void* address = nullptr;
    static_assert(sizeof(address) == sizeof(procedure));
    std::memcpy(&address, &procedure, sizeof(address));
    return address;
  }

 private:
  HMODULE module_;
};

}  // namespace

std::unique_ptr<SharedLibrary> LoadSharedLibrary(const std::string& path) {
  // The file named, made absolute: the loader's search (the working folder
  // among its places) is never asked for the library itself. What the
  // library needs in turn is looked for beside the program and in System32
  // only; the application folder alone is refused (error 126).
  const std::wstring wide = Widen(path);
  if (wide.empty()) return nullptr;
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return nullptr;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return nullptr;
  full.resize(length);
  // A library that cannot be loaded gives nullptr, never a box of the system's.
  DWORD previousMode = 0;
  ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE module = ::LoadLibraryExW(full.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetThreadErrorMode(previousMode, nullptr);
  if (!module) return nullptr;
  return std::make_unique<WindowsLibrary>(module);
}

}  // namespace os
