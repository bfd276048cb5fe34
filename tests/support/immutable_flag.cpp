/*
 * Sets the immutable flag on a path when the object is built and clears it when the object goes,
 * through one helper that reads the inode flags and writes them back. The destructor clears only
 * what the constructor managed to set.
 */
#include "tests/support/immutable_flag.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace testsupport {

namespace {

bool SetImmutable(const std::string& path, bool on, std::string* why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Only this one bit changes; the file's other flags go back as they were read.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done) {
    // Setting the flag takes root (CAP_LINUX_IMMUTABLE); a file system without it says so otherwise.
    *why = errno == EPERM ? "setting the immutable flag takes root: " + std::string(std::strerror(errno))
                          : "no immutable flag on this filesystem: " + std::string(std::strerror(errno));
  }
  ::close(fd);
  return done;
}

}  // namespace

// The initialisers run in the order the members are declared, so why_ already exists when
// SetImmutable writes the reason into it.
ImmutableFlag::ImmutableFlag(std::string path)
    : path_(std::move(path)), set_(SetImmutable(path_, true, &why_)) {}

ImmutableFlag::~ImmutableFlag() {
  std::string ignored;
  if (set_) SetImmutable(path_, false, &ignored);
}

}  // namespace testsupport
