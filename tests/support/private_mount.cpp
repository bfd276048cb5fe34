#include "tests/support/private_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testsupport {

namespace {
constexpr const char* kFullFileSystemOptions = "size=64k,mode=0755";

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

PrivateMountNamespace::PrivateMountNamespace()
    : workingFolder_(std::filesystem::current_path().string()) {
  home_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  root_ = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_ < 0 || root_ < 0) {
    why_ = Reason("no mount namespace to come back to");
    return;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    why_ = Reason("no private mount namespace (needs root or a user namespace)");
    return;
  }
  unshared_ = true;
  // Without this a mount here would reach the namespace it was copied from.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_ = Reason("mounts stay shared");
    return;
  }
  ready_ = true;
}

PrivateMountNamespace::~PrivateMountNamespace() {
  // Left alone, the namespace and its mounts go when the last thread leaves it.
  // Joining a namespace moves the thread to the namespace's own root, out
  // of any chroot the tests run in: back into that root, then to the folder.
  if (unshared_ && (::setns(home_, CLONE_NEWNS) != 0 || ::fchdir(root_) != 0 || ::chroot(".") != 0 ||
                    ::chdir(workingFolder_.c_str()) != 0))
    std::abort();
  if (home_ >= 0) ::close(home_);
  if (root_ >= 0) ::close(root_);
}

bool PrivateMountNamespace::MountFullFileSystem(const std::string& folder) {
  if (!ready_) return false;
  if (::mount("zarmek-full", folder.c_str(), "tmpfs", 0, kFullFileSystemOptions) != 0) {
    why_ = Reason("no tmpfs");
    return false;
  }
  const std::string filler = folder + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    why_ = Reason("no filler file");
    return false;
  }
  const std::vector<char> chunk(4096, 'F');
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  const bool full = errno == ENOSPC;
  ::close(fd);
  if (!full) why_ = Reason("the tmpfs did not fill up");
  return full;
}

bool PrivateMountNamespace::MountWithoutDevices(const std::string& folder) {
  if (!ready_) return false;
  if (::mount("zarmek-nodev", folder.c_str(), "tmpfs", MS_NODEV, "size=64k,mode=0755") != 0) {
    why_ = Reason("no tmpfs");
    return false;
  }
  return true;
}

}  // namespace testsupport
