// A shared library loaded at run time by its path, and the symbols it
// exports. Loading takes exactly the file named: no search path is tried.
#pragma once

#include <memory>
#include <string>

namespace os {

class SharedLibrary {
 public:
  virtual ~SharedLibrary() = default;
  // The address of an exported symbol, or nullptr when there is none.
  virtual void* Symbol(const char* name) const = 0;
};

// The library at path, loaded with every symbol resolved now; nullptr when
// it or a library it needs cannot be loaded. Unloaded when the object goes.
std::unique_ptr<SharedLibrary> LoadSharedLibrary(const std::string& path);

}  // namespace os
