// How Linux programs say "this port is mine" where no exclusive open exists:
// the UUCP lock file (minicom, Qt's serial port module) and, for programs
// that take no lock at all, simply having the device open. The port adapter
// asks both before it opens a device, and holds a lock file while it holds one.
#pragma once

#include <sys/types.h>

#include <string>

namespace os {

// Where the claims are kept; tests give folders of their own.
struct PortClaimPlaces {
  std::string lockFolder = "/run/lock";
  std::string procRoot = "/proc";
};

// "LCK.." and the device's path below /dev, each '/' made '_' (LCK..ttyUSB0,
// LCK..pts_3): the name the other programs look for. Links are followed first.
std::string UucpLockFileName(const std::string& devicePath);

// The lock file of one device while this process holds it; removed when the
// object goes, if it is still ours: the file we linked into place, naming our
// PID (another program may have replaced it meanwhile). The file holds the
// PID, 10 characters right-aligned, and a newline.
class UucpLock {
 public:
  UucpLock() = default;
  ~UucpLock();
  UucpLock(UucpLock&& other) noexcept;
  UucpLock& operator=(UucpLock&& other) noexcept;
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // False when a running process holds the device's lock (or the lock names
  // no process that could be checked). A stale lock, whose process is gone,
  // is removed and taken over. Where the folder cannot be written (absent,
  // read-only, full) the port goes on without a lock of its own: the locks of
  // others are still honoured, and Held() says false.
  bool Take(const std::string& lockFolder, const std::string& devicePath);
  bool Held() const { return !path_.empty(); }

 private:
  void Release();
  std::string path_;
  dev_t fileSystem_ = 0;  // where the lock we linked is, and its inode
  ino_t inode_ = 0;
};

// Whether a process other than this one has the device open, as far as
// <procRoot>/PID/fd shows: a process whose descriptors cannot be looked at
// (another user's, for all but root) is not guessed at.
bool OpenedByAnotherProcess(dev_t device, const std::string& procRoot);

}  // namespace os
