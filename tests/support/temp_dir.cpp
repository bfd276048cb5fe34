/*
 * Changes the working directory of the whole process and puts the old one back on destruction, so
 * nested objects must end in reverse order.
 */
#include "tests/support/temp_dir.h"

#include <random>
#include <system_error>

namespace testsupport {

TempWorkingDir::TempWorkingDir() : previous_(std::filesystem::current_path()) {
  // A name no one has: create_directory makes it only when it is new.
  std::random_device random;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
    std::filesystem::path candidate = base / ("zarmek-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
  if (path_.empty()) path_ = base;
  std::filesystem::current_path(path_);
}

TempWorkingDir::~TempWorkingDir() {
  std::error_code ignored;
  // Leaves the folder first, as Windows refuses to remove a current directory; the error codes
  // keep failures from throwing out of the destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
