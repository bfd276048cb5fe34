// CPU times under Wine: the process's own, and the wine server's as Linux
// counts it, read through Wine's view of the Linux file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

namespace bench {

// User and kernel time of this process (GetProcessTimes), in seconds.
inline double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) {
    return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

// utime + stime of a Linux /proc/PID/stat file, in seconds; 0 when it
// cannot be read. The name in parentheses may hold spaces: the fields
// are counted after its closing parenthesis.
inline double ServerCpuSeconds(const std::string& statPath) {
  if (statPath.empty()) return 0;
  std::FILE* file = std::fopen(statPath.c_str(), "r");
  if (!file) return 0;
  char text[1024] = {};
  std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  const char* after = std::strrchr(text, ')');
  if (!after) return 0;
  // After the name: state (field 3) ... utime (14), stime (15).
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
    return 0;
  return double(utime + stime) / 100;
}

}  // namespace bench
