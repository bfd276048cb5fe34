// How Linux programs say "this port is mine" where no exclusive open exists:
// the UUCP lock file (minicom, Qt's serial port module) and, for programs
// that take no lock at all, simply having the device open. The port adapter
// asks both before it opens a device, and holds a lock file while it holds one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace os {

// Where the claims are kept; tests give folders of their own.
struct PortClaimPlaces {
  std::string lockFolder = "/run/lock";
  std::string procRoot = "/proc";
};

// "LCK.." and the device's path below /dev, each '/' made '_' (LCK..ttyUSB0,
// LCK..pts_3): the name the other programs look for. Links are followed first.
std::string UucpLockFileName(const std::string& devicePath);

// Why a lock could not be taken.
struct LockRefusal {
  pid_t holder = 0;  // the PID the lock names; 0 when it names none we can check
  int error = 0;     // the lock could not be read for want of resources (EMFILE, ENOMEM), or
                     // could not be made in a folder we may write (ENOSPC)
};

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
  // no process that could be checked), saying why in `refusal`. A stale
  // lock, whose process is gone, is removed and taken over. Where the folder
  // cannot be written (absent, read-only, not ours to write) the port goes
  // on without a lock of its own: the locks of others are still honoured,
  // and Held() says false. A folder we may write that still takes no lock
  // (full) refuses, with the system's error in `refusal`: others would look
  // there for our lock and not find it. The lock is made through a
  // temporary of an unpredictable name, which no one can plant beforehand.
  bool Take(const std::string& lockFolder, const std::string& devicePath, LockRefusal* refusal = nullptr);
  bool Held() const { return !path_.empty(); }

 private:
  void Release();
  std::string path_;
  dev_t fileSystem_ = 0;  // where the lock we linked is, and its inode
  ino_t inode_ = 0;
};

// Who has a device open, as far as this process can tell.
struct DeviceUser {
  enum class Kind {
    NoOne,         // no process that could be looked at
    ThisProcess,   // a standard stream of ours, or our controlling terminal
    OtherProcess,  // pid, and its name where <procRoot>/PID/comm gives it
    Unknown,       // the look failed (error says why): taken as held
    Unseen,        // there is no list of processes to look at: taken as held
  };
  Kind kind = Kind::NoOne;
  pid_t pid = 0;
  std::string processName;
  int error = 0;
};

// Whether the device is a terminal that is one of this process's standard
// streams (0, 1, 2) or its controlling terminal, /dev/tty included (which
// stands for the controlling terminal, whichever it is): after `exec` from a login on a serial line, that
// line is the operator's, not a port to probe. Unknown when the controlling
// terminal cannot be asked for want of resources.
DeviceUser UsedByThisProcess(dev_t device);

// Time for the window system during a long look through <procRoot>: `call`
// runs once `every` has passed since the look began or since its last run.
struct ScanService {
  std::function<void()> call;
  std::chrono::milliseconds every{10};
};

// One pass over <procRoot>/PID/fd for all the devices at once: each gets the
// first process other than this one found with it open, or NoOne. A
// process gone meanwhile, or whose descriptors are not ours to look at
// (another user's, for all but root), is not guessed at; only descriptors
// whose links name a file in a /dev folder are looked at further (never
// one on a dead network mount, whose look would wait for it), and of those
// one whose file cannot be looked at for reasons of its own is passed over
// too. Any other failure (no descriptor or memory left, a <procRoot> that
// cannot be read) makes every device not yet found Unknown. Where there is
// no <procRoot> at all, nothing can be known and every device is Unseen.
std::map<dev_t, DeviceUser> OtherProcessesUsing(const std::vector<dev_t>& devices,
                                                const std::string& procRoot, const ScanService& service = {});

// A device to look for: its number and, where that number is not unique, the
// file system its open files must be on (0: any). A pseudo-terminal's
// number is handed out again by every devpts instance (another container's,
// another namespace's): only an open file of our instance is ours.
struct DeviceToFind {
  dev_t device = 0;
  dev_t fileSystem = 0;
};

// The device at the path as it is to be looked for: a node on a devpts is
// looked for on that devpts only.
DeviceToFind DeviceToFindAt(const struct stat& node, const std::string& path);

// With unreadable, how many processes' descriptors were not ours to look
// at: 0 when the look saw every process there was. With beyondNamespace,
// how many of those live outside this process's user namespace (as in a
// rootless container, or `unshare -r`): shown as owned by this very user,
// or by the overflow uid (<procRoot>/sys/kernel/overflowuid) where no user
// of the namespace has it. A holder among them cannot be seen from here at
// all: the device's own state tells of it only where it took flock or set
// the exclusive flag, which the open asks anyway.
std::map<dev_t, DeviceUser> OtherProcessesHolding(const std::vector<DeviceToFind>& devices,
                                                  const std::string& procRoot,
                                                  const ScanService& service = {}, int* unreadable = nullptr,
                                                  int* beyondNamespace = nullptr);

// Whether this process has the device open on a descriptor other than
// `except`, as <procRoot>/self/fd shows; true when that cannot be looked at.
bool OpenHereElsewhere(dev_t device, int except, const std::string& procRoot);

// Whether another process has the device open, or the look failed: the one
// device's OtherProcessesUsing is not NoOne.
bool OpenedByAnotherProcess(dev_t device, const std::string& procRoot);

// The name the process gives itself (<procRoot>/PID/comm), "" when there is none.
std::string ProcessName(pid_t pid, const std::string& procRoot);

}  // namespace os
