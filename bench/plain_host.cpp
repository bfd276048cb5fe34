/*
 * Runs lock-step turns over one non-blocking descriptor, which is opened and made raw once and
 * then lent to the write and read helpers. Each helper retries until its single byte has moved,
 * and the first failure ends the run.
 */
#include "bench/plain_host.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "os/posix/owned_descriptor.h"

namespace bench {
namespace {

os::OwnedDescriptor OpenDevice(const std::string& path) {
  // O_NOCTTY keeps the device from becoming the process's controlling terminal.
  return os::OwnedDescriptor(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

bool MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  ::cfsetspeed(&t, B9600);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool WriteByte(int fd, std::uint8_t byte) {
  for (;;) {
    ssize_t n = ::write(fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
}

// Spins on the non-blocking read: no wake-up latency of a sleeping wait.
bool ReadAnswer(int fd) {
  auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::uint8_t byte = 0;
  for (;;) {
    ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return true;
    // Zero is tested first, since read sets errno only when it gives -1.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    if (std::chrono::steady_clock::now() > guard) return false;
  }
}

}  // namespace

bool PlainHostTurns(const std::string& device, const std::vector<std::uint8_t>& hostBytes,
                    std::uint8_t endByte) {
  os::OwnedDescriptor port = OpenDevice(device);
  if (port.Get() < 0 || !MakeRaw(port.Get())) return false;
  for (std::uint8_t byte : hostBytes) {
    // The answer's value is dropped; only its arrival lets the next byte go.
    if (!WriteByte(port.Get(), byte) || !ReadAnswer(port.Get())) return false;
  }
  return WriteByte(port.Get(), endByte);
}

}  // namespace bench
