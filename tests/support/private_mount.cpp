#include "tests/support/private_mount.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

namespace {
constexpr const char* kFullFileSystemOptions = "size=64k,mode=0755";

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// The capabilities of the calling thread: permitted and effective alike,
// none inheritable.
bool SetCapabilities(std::uint32_t low) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  data[0].permitted = data[0].effective = low;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// An ordinary user may make mount namespaces only in a user namespace of
// its own. The process enters one once, in which it keeps its user and
// groups (so files are checked against it as before), and keeps of its
// capabilities in it only what making and leaving mount namespaces takes:
// no capability to read or write what its user may not. Then it takes a
// mount namespace of that user namespace, the one every private namespace
// goes back to. A process of threads cannot change its user namespace.
// Empty when done, else why not.
std::string UserNamespaceOfOurOwn() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER) != 0) {
    if (errno == EINVAL) return Reason("no user namespace: the process already runs threads");
    return Reason("this user may make no user namespace here (user namespaces switched off, or a chroot)");
  }
  if (!WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
    return Reason("no user and group map in the user namespace");
  if (!SetCapabilities((1u << CAP_SYS_ADMIN) | (1u << CAP_SYS_CHROOT)))
    return Reason("the capabilities in the user namespace could not be narrowed");
  if (::unshare(CLONE_NEWNS) != 0) return Reason("no mount namespace in the user namespace");
  return std::string();
}

// The same, once per process (a forked child inherits what its parent did).
std::string EnterOwnUserNamespace() {
  static const std::string why = UserNamespaceOfOurOwn();
  return why;
}

// Mounts made private, so that none reaches the namespace they were copied
// from; in a chroot whose root is no mount point they cannot be.
bool MakeMountsPrivate(std::string* why) {
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
  *why = errno == EINVAL ? Reason("no private mounts in a chroot (/ is not a mount point)")
                         : Reason("mounts stay shared");
  return false;
}

const char* NoMountNamespace() {
  return ::geteuid() == 0 ? "root may make no mount namespace here (a container?)"
                          : "no mount namespace in the user namespace";
}

}  // namespace

bool LeaveForPrivateMounts(std::string* why) {
  if (::geteuid() != 0) {
    *why = EnterOwnUserNamespace();
    if (!why->empty()) return false;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    *why = Reason(NoMountNamespace());
    return false;
  }
  return MakeMountsPrivate(why);
}

bool EnterUserNamespace(std::string* why) {
  *why = UserNamespaceOfOurOwn();
  return why->empty();
}

bool BindReadOnly(const std::string& folder, std::string* why) {
  // The flags the folder's mount has stay: in a user namespace they may not be dropped.
  struct statvfs mounted {};
  if (::statvfs(folder.c_str(), &mounted) != 0) {
    *why = Reason("no such folder");
    return false;
  }
  unsigned long kept = 0;
  const std::pair<unsigned long, unsigned long> flags[] = {
      {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
      {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
  for (const auto& [has, keep] : flags)
    if (mounted.f_flag & has) kept |= keep;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | kept, nullptr) != 0) {
    *why = Reason("no read-only bind mount");
    return false;
  }
  return true;
}

PrivateMountNamespace::PrivateMountNamespace() : workingFolder_(std::filesystem::current_path().string()) {
  if (::geteuid() != 0) {
    why_ = EnterOwnUserNamespace();
    if (!why_.empty()) return;
  }
  home_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  root_ = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_ < 0 || root_ < 0) {
    why_ = Reason("no mount namespace to come back to");
    return;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    why_ = Reason(NoMountNamespace());
    return;
  }
  unshared_ = true;
  if (!MakeMountsPrivate(&why_)) return;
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
  return ready_ && BindReadOnly(folder, &why_);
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
  const std::string command =
      std::string(program) + " -q -F -b 1024 -m 0 -N 32 -O ^has_journal '" + image + "' 256 >/dev/null 2>&1";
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
    loop_config config{};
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
  if (::geteuid() != 0) {
    why_ = "a loop device and an ext4 mount take root";
    return false;
  }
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
