/*
 * Makes a FIFO, a socket name and a block device node with one system call sequence each,
 * reporting failure as false. The process umask still cuts the 0666 modes.
 */
#include "tests/support/non_regular_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

namespace {
constexpr unsigned kLoopMajor = 7;
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; }

bool MakeSocketName(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // On Linux sun_path holds 108 bytes: 107 characters fit with their closing null, 108 are
  // refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

bool MakeBlockDevice(const std::string& path) {
  return ::mknod(path.c_str(), S_IFBLK | 0666, makedev(kLoopMajor, 0)) == 0;
}

}  // namespace testsupport
