#include "tests/support/private_mount.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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
  return FillUp(folder);
}

bool PrivateMountNamespace::MountReadOnly(const std::string& folder) {
  if (!ready_) return false;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    why_ = Reason("no read-only bind mount");
    return false;
  }
  return true;
}

bool PrivateMountNamespace::HideFolder(const std::string& folder) {
  if (!ready_) return false;
  if (::mount("zarmek-hidden", folder.c_str(), "tmpfs", MS_RDONLY, "size=4k") != 0) {
    why_ = Reason("no tmpfs");
    return false;
  }
  return true;
}

bool PrivateMountNamespace::FillUp(const std::string& folder) {
  const std::string filler = folder + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    why_ = Reason("no filler file");
    return false;
  }
  // Big chunks first, then single bytes, so that no block stays half used
  // whatever the block size; and again once the written blocks are on the
  // disk, which frees what the file system held back for them.
  bool full = true;
  for (int round = 0; round < 2 && full; ++round) {
    for (std::size_t size : {std::size_t{4096}, std::size_t{1}}) {
      const std::vector<char> chunk(size, 'F');
      while (::write(fd, chunk.data(), chunk.size()) > 0) {
      }
      full = full && errno == ENOSPC;
    }
    ::fsync(fd);
  }
  ::close(fd);
  if (!full) why_ = Reason("the file system did not fill up");
  return full;
}

namespace {

bool RunMkfs(const std::string& image, std::string* why) {
  const char* const programs[] = {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"};
  const char* program = nullptr;
  for (const char* candidate : programs)
    if (::access(candidate, X_OK) == 0) program = candidate;
  if (!program) {
    *why = "no mkfs.ext4 (e2fsprogs)";
    return false;
  }
  const std::string command = std::string(program) +
                              " -q -F -b 1024 -m 0 -N 32 -O ^has_journal '" + image +
                              "' 256 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    *why = "mkfs.ext4 failed";
    return false;
  }
  return true;
}

// A free loop device backed by the image, open: it is cleared once nothing
// holds it, the mount or this descriptor. -1 when there is none.
int AttachLoop(const std::string& image, std::string* device, std::string* why) {
  int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  int attached = -1;
  for (int tries = 0; control >= 0 && backing >= 0 && tries < 10 && attached < 0; ++tries) {
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) break;
    *device = "/dev/loop" + std::to_string(number);
    int loop = ::open(device->c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) break;
    loop_config config {};
    config.fd = static_cast<unsigned>(backing);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    // Another process may take the same free device first: then try again.
    if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0) {
      attached = loop;
    } else {
      ::close(loop);
    }
  }
  if (attached < 0) *why = Reason("no loop device");
  if (control >= 0) ::close(control);
  if (backing >= 0) ::close(backing);
  return attached;
}

}  // namespace

bool PrivateMountNamespace::MountSmallExt4(const std::string& folder) {
  if (!ready_) return false;
  const std::string image = folder + ".ext4";
  std::ofstream(image, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(image, 256 * 1024);
  if (!RunMkfs(image, &why_)) return false;
  std::string device;
  int loop = AttachLoop(image, &device, &why_);
  if (loop < 0) return false;
  const bool mounted = ::mount(device.c_str(), folder.c_str(), "ext4", 0, nullptr) == 0;
  if (!mounted) why_ = Reason("no ext4 mount");
  ::close(loop);
  return mounted;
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
