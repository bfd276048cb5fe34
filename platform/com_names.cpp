#include "platform/com_names.h"

#include <cstddef>

namespace platform {

namespace {

struct ComRange {
  int firstNumber;  // COMn for the device numbered 0
  int count;
  const char* devicePrefix;
};

// Each range is a driver family, 32 ports each; COM161..COM255 have none.
constexpr ComRange kComRanges[] = {
    {1, 32, "/dev/ttyS"},     {33, 32, "/dev/ttyUSB"},   {65, 32, "/dev/ttyACM"},
    {97, 32, "/dev/ttyAMA"},  {129, 32, "/dev/rfcomm"},
};

constexpr int kHighestComNumber = 255;

// The number of "COMn", or 0 when the name is not written exactly so.
int ComNumber(const std::string& name) {
  static const std::string kPrefix = "COM";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  if (name[kPrefix.size()] == '0') return 0;
  int number = 0;
  for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
    char c = name[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
    if (number > kHighestComNumber) return 0;
  }
  return number;
}

}  // namespace

std::string ComNameToDevicePath(const std::string& name) {
  int number = ComNumber(name);
  for (const ComRange& range : kComRanges) {
    if (number >= range.firstNumber && number < range.firstNumber + range.count) {
      return range.devicePrefix + std::to_string(number - range.firstNumber);
    }
  }
  return "";
}

}  // namespace platform
