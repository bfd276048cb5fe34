#include "os/shared_library.h"

#include <dlfcn.h>

namespace os {
namespace {

class DynamicLibrary : public SharedLibrary {
 public:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  ~DynamicLibrary() override { ::dlclose(handle_); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  void* Symbol(const char* name) const override { return ::dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<SharedLibrary> LoadSharedLibrary(const std::string& path) {
  // A path with a slash is taken as it is; dlopen searches only bare names.
  const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = ::dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::make_unique<DynamicLibrary>(handle);
}

}  // namespace os
