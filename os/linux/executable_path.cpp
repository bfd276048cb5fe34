/*
 * Reads the target of the kernel's /proc/self/exe link, turning a failure into an empty string.
 */
#include "os/executable_path.h"

#include <filesystem>
#include <system_error>

namespace os {

std::string ExecutablePath() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : executable.string();
}

}  // namespace os
