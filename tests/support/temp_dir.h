// A fresh temporary folder that is the working directory for the lifetime
// of the object; the previous working directory comes back afterwards and
// the folder is removed.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempWorkingDir {
 public:
  TempWorkingDir();
  ~TempWorkingDir();
  TempWorkingDir(const TempWorkingDir&) = delete;
  TempWorkingDir& operator=(const TempWorkingDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace testsupport
