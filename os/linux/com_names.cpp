/*
 * Turns port names into device paths and back by arithmetic on the same table rows, so the two
 * directions stay inverse to each other. The console filter wraps the forward direction and reads
 * sysfs afresh on each call, so nothing is cached between searches.
 */
#include "os/linux/com_names.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "os/com_name.h"

namespace os {

namespace {

// COMn in a range is devicePrefix followed by n - firstNumber: COM33 gives /dev/ttyUSB0 and COM64
// gives /dev/ttyUSB31.
struct ComRange {
  int firstNumber;  // COMn for the device numbered 0
  int count;
  const char* devicePrefix;
};

// Each range is a driver family, 32 ports each; COM161..COM255 have none.
constexpr ComRange kComRanges[] = {
    {1, 32, "/dev/ttyS"},    {33, 32, "/dev/ttyUSB"},  {65, 32, "/dev/ttyACM"},
    {97, 32, "/dev/ttyAMA"}, {129, 32, "/dev/rfcomm"},
};

struct ConsoleTerminal {
  std::string name;             // "ttyS0"
  std::optional<dev_t> device;  // from sysfs, when it says
};

std::optional<dev_t> SysfsDeviceNumber(const std::string& sysfsRoot, const std::string& name) {
  std::ifstream file(sysfsRoot + "/class/tty/" + name + "/dev");
  unsigned major = 0, minor = 0;
  char colon = 0;
  if (!(file >> major >> colon >> minor) || colon != ':') return std::nullopt;
  return makedev(major, minor);
}

std::vector<ConsoleTerminal> ActiveConsoles(const std::string& sysfsRoot) {
  std::ifstream file(sysfsRoot + "/class/tty/console/active");
  std::vector<ConsoleTerminal> consoles;
  std::string name;
  while (file >> name) consoles.push_back({name, SysfsDeviceNumber(sysfsRoot, name)});
  return consoles;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsActiveConsole(const std::string& devicePath, const std::string& sysfsRoot) {
  struct stat status {};
  bool isDevice = ::stat(devicePath.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
  for (const ConsoleTerminal& console : ActiveConsoles(sysfsRoot)) {
    // Device numbers decide when both are known; names are compared only when the path is no
    // character device or sysfs gave no number.
    if (isDevice && console.device) {
      if (status.st_rdev == *console.device) return true;
    } else if (BaseName(devicePath) == console.name) {
      return true;
    }
  }
  return false;
}

std::function<std::string(const std::string& name)> ComNamesWithoutConsole(std::string sysfsRoot) {
  return [sysfsRoot = std::move(sysfsRoot)](const std::string& name) {
    std::string path = ComNameToDevicePath(name);
    // A console gives the same empty path as a name outside the table, so callers handle both
    // alike.
    return path.empty() || IsActiveConsole(path, sysfsRoot) ? std::string() : path;
  };
}

std::string ComNameOfDevice(const std::string& devicePath) {
  std::string path = devicePath;
  // Fails for a device that is not there, and then the path is matched as given; the buffer it
  // allocates is ours to free.
  char* resolved = ::realpath(devicePath.c_str(), nullptr);
  if (resolved) {
    path = resolved;
    std::free(resolved);
  }
  for (const ComRange& range : kComRanges) {
    const std::string prefix = range.devicePrefix;
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = path.substr(prefix.size());
    // Two digits at most keep stoi from overflowing, and a form such as "ttyS01", which the
    // forward direction never makes, is refused.
    if (digits.size() > 2 || (digits.size() > 1 && digits[0] == '0')) continue;
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int index = std::stoi(digits);
    // ttyUSB31 gives COM64, but ttyUSB32 is past its range and must not run into the numbers of
    // ttyACM.
    if (index < range.count) return ComName(range.firstNumber + index);
  }
  return "";
}

std::string ComNameToDevicePath(const std::string& name) {
  // A malformed name gives 0, which lies below every range and so falls through to the empty
  // result.
  int number = ComNumber(name);
  for (const ComRange& range : kComRanges) {
    if (number >= range.firstNumber && number < range.firstNumber + range.count) {
      return range.devicePrefix + std::to_string(number - range.firstNumber);
    }
  }
  return "";
}

}  // namespace os
