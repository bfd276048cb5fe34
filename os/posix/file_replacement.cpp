#include "os/file_replacement.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/file.h"

namespace os {
namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a file made by open(path, ..., 0666) would have.
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(fd, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) {
  // Through a link to the file it names, so that the link stays a link.
  struct stat named {};
  const bool exists = ::stat(path.c_str(), &named) == 0;
  target_ = exists ? RealPath(path) : path;
  // Only a regular file is replaced: a device or a FIFO under the name is
  // not a file to write an image into.
  if (exists && !S_ISREG(named.st_mode)) return;
  std::string pattern = FolderOf(target_) + "/." + BaseNameOf(target_) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  temporary_ = name.data();
  // The replacement keeps the permissions the file had, or gets a new file's.
  if (::fchmod(fd, exists ? (named.st_mode & 07777) : NewFileMode()) != 0) {
    ::close(fd);
    Discard();
    return;
  }
  fd_ = fd;
}

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Commit(const void* data, std::size_t count) {
  if (fd_ < 0) return false;
  bool written = WriteAll(fd_, data, count) && ::fsync(fd_) == 0;
  written = ::close(fd_) == 0 && written;
  fd_ = -1;
  if (!written || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  temporary_.clear();
  // The new name reaches the disk with its folder.
  int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void FileReplacement::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace os
