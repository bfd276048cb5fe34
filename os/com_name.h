// The port names COM1 to COM255: written exactly "COM" and the number in
// decimal, without leading zeros. One grammar for every system, the command
// line and the search; what device a name stands for is the system's own.
#pragma once

#include <string>
#include <string_view>

namespace os {

inline constexpr int kHighestComNumber = 255;

// The number of "COMn", or 0 when the name is not written exactly so.
constexpr int ComNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "COM";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return 0;
  if (name[kPrefix.size()] == '0') return 0;
  int number = 0;
  for (char c : name.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
    if (number > kHighestComNumber) return 0;
  }
  return number;
}

// "COM" and the number: ComNumber's inverse for 1 to kHighestComNumber.
inline std::string ComName(int number) { return "COM" + std::to_string(number); }

}  // namespace os
