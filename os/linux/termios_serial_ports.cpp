#include "os/linux/termios_serial_ports.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <utility>

#include "os/linux/com_names.h"
#include "os/port_names.h"
#include "os/posix/owned_descriptor.h"
#include "os/posix/port_transfer.h"

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

struct BaudRate {
  int baud;
  speed_t constant;
};

constexpr BaudRate kBaudRates[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

bool BaudConstant(int baud, speed_t* constant) {
  for (const BaudRate& rate : kBaudRates) {
    if (rate.baud == baud) {
      *constant = rate.constant;
      return true;
    }
  }
  return false;
}

bool DataBitsFlag(int bits, tcflag_t* flag) {
  switch (bits) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
  }
  return false;
}

struct FoundLine {
  termios settings;
  std::chrono::milliseconds lastByteTime;  // the write time-out of one byte
};
void LeaveAsFound(int fd, const FoundLine& found, bool lowLatencyAdded);

// One open device file. Gives up its exclusive claim before closing, since
// the flag can outlive the descriptor on a pseudo-terminal and would shut
// out the next non-root open of the same device; and leaves the line as it
// was found.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (!fd_.IsValid()) return;
    if (found_) LeaveAsFound(fd_.Get(), *found_, lowLatencyAdded_);
    if (exclusive_) ::ioctl(fd_.Get(), TIOCNXCL);
  }
  Descriptor(Descriptor&& other) noexcept = default;
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;

  int Get() const { return fd_.Get(); }
  bool IsValid() const { return fd_.IsValid(); }
  void MarkExclusive() { exclusive_ = true; }
  // Called before anything of the line is changed.
  void RememberLineAsFound(const termios& found, const LineSettings& settings) {
    found_ = FoundLine{found, std::chrono::milliseconds(settings.writePerByteMs + settings.writeConstantMs)};
  }
  void MarkLowLatencyAdded() { lowLatencyAdded_ = true; }

 private:
  OwnedDescriptor fd_;  // closed after the destructor's body has put the line back
  bool exclusive_ = false;
  std::optional<FoundLine> found_;
  bool lowLatencyAdded_ = false;
};

// Raw, 8-bit transparent, at the given speed and frame. XON/XOFF goes off
// as well, whatever the driver had: left on, it would swallow 0x11 and 0x13.
// CLOCAL keeps a carrier line the programmer does not drive from hanging up
// the port.
bool ApplyLineSettings(termios* t, const LineSettings& settings) {
  speed_t speed;
  tcflag_t dataBits;
  if (!BaudConstant(settings.baud, &speed) || !DataBitsFlag(settings.dataBits, &dataBits)) {
    return false;
  }
  t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK |
                  IUCLC | IMAXBEL);
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t->c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t->c_cflag |= dataBits | CREAD | CLOCAL;
  if (settings.ctsFlowControl) t->c_cflag |= CRTSCTS;
  // A read of an empty line then waits for a byte (and, the descriptor not
  // blocking, says EAGAIN), so that only the line's end reads as 0.
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
  return ::cfsetispeed(t, speed) == 0 && ::cfsetospeed(t, speed) == 0;
}

// tcsetattr succeeds when any part of the request took; check the parts the
// link relies on.
bool LineSettingsTook(int fd, const termios& wanted) {
  termios now{};
  if (::tcgetattr(fd, &now) != 0) return false;
  constexpr tcflag_t kFrame = CSIZE | PARENB | CSTOPB | CRTSCTS;
  constexpr tcflag_t kInput = IXON | IXOFF | ICRNL | ISTRIP | PARMRK;
  constexpr tcflag_t kLocal = ICANON | ECHO | ISIG;
  return (now.c_cflag & kFrame) == (wanted.c_cflag & kFrame) &&
         (now.c_iflag & kInput) == (wanted.c_iflag & kInput) &&
         (now.c_lflag & kLocal) == (wanted.c_lflag & kLocal) &&
         (now.c_oflag & OPOST) == (wanted.c_oflag & OPOST) && ::cfgetospeed(&now) == ::cfgetospeed(&wanted) &&
         ::cfgetispeed(&now) == ::cfgetispeed(&wanted);
}

void SetModemLine(int fd, int line, bool on) {
  // A pseudo-terminal has no modem lines; the call fails there and that is fine.
  ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

void SetDriverDtr(int fd, bool on) { SetModemLine(fd, TIOCM_DTR, on); }

// USB-serial adapters otherwise hold each received byte for their latency
// timer (16 ms on FTDI chips), which a lock-step exchange pays per byte.
// Gives whether the mode was off and is now on.
bool AskForLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY)) return false;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

void DropLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags &= ~ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
}

// The last byte (CmdEnd) gets its time on the wire before the line changes;
// a queue that does not drain in that time is dropped, since the driver's
// close would otherwise wait for it up to its closing wait (30 s).
void LetTheLastByteGo(int fd, std::chrono::milliseconds patience) {
  auto deadline = Clock::now() + patience;
  int unsent = 0;
  while (::ioctl(fd, TIOCOUTQ, &unsent) == 0 && unsent > 0) {
    if (Clock::now() >= deadline) {
      ::tcflush(fd, TCOFLUSH);
      return;
    }
    ::poll(nullptr, 0, 1);
  }
}

void LeaveAsFound(int fd, const FoundLine& found, bool lowLatencyAdded) {
  LetTheLastByteGo(fd, found.lastByteTime);
  ::tcsetattr(fd, TCSANOW, &found.settings);
  if (lowLatencyAdded) DropLowLatency(fd);
}

// TIOCEXCL that someone else set: root's open passes through it, and our
// close would clear it. A kernel too old to say (before 3.8) is not guessed at.
bool ExclusiveElsewhere(int fd) {
  int exclusive = 0;
  return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// What an open(2) or stat(2) of the device's name said.
PortFailureKind FailureOfOpen(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return PortFailureKind::NoDevice;
    case EIO:  // a line whose other side is gone, a port without its hardware
      return PortFailureKind::NoDevice;
    case EACCES:
    case EPERM:
    case EROFS: return PortFailureKind::PermissionDenied;
    case EBUSY:  // another holder's TIOCEXCL
      return PortFailureKind::HeldExclusively;
  }
  return PortFailureKind::SystemError;
}

// What a terminal's own call (tcgetattr, TIOCEXCL) said on the open device.
PortFailureKind FailureOfTerminalCall(int error) {
  switch (error) {
    case ENOTTY:
    case EINVAL: return PortFailureKind::NotATerminal;
    case EIO: return PortFailureKind::NoDevice;
  }
  return PortFailureKind::SystemError;
}

// How often the window system gets its turn while the search looks through /proc.
constexpr std::chrono::milliseconds kServiceEvery{10};

// The major number of the memory devices (/dev/null and its kin).
constexpr unsigned kMemoryDevices = 1;

// One open, configured device. The descriptor goes before the lock file.
class TermiosConnection : public PortConnection {
 public:
  TermiosConnection(UucpLock lock, Descriptor fd, dev_t device, const LineSettings& settings,
                    const DtrCall& setDtr)
      : lock_(std::move(lock)), fd_(std::move(fd)), device_(device), settings_(settings), setDtr_(setDtr) {}

  std::uint64_t DeviceNumber() const override { return device_; }

  int BytesIn() override { return Count(FIONREAD); }

  int BytesOut() override { return Count(TIOCOUTQ); }

  int LastCountError() const override { return countError_; }

  int Read(std::uint8_t* buffer, int count) override {
    const int fd = fd_.Get();
    return Transfer(fd, TransferDirection::In, count,
                    {settings_.readPerByteMs * count + settings_.readConstantMs, settings_.readIntervalMs},
                    [&](int done) { return ::read(fd, buffer + done, count - done); });
  }

  int Write(const std::uint8_t* buffer, int count) override {
    const int fd = fd_.Get();
    return Transfer(fd, TransferDirection::Out, count,
                    {settings_.writePerByteMs * count + settings_.writeConstantMs, std::nullopt},
                    [&](int done) { return ::write(fd, buffer + done, count - done); });
  }

  void SetDtr(bool on) override { setDtr_(fd_.Get(), on); }

  InputToWatch WatchedInput() override { return {.handle = fd_.Get()}; }

 private:
  // A hung-up line (a pulled USB device, a pseudo-terminal whose other side
  // closed) fails the ioctl itself: the kernel gives every descriptor of a
  // hung-up terminal calls that fail, so no poll is needed to tell. The link
  // asks this a thousand times a burst, and a poll would double its cost.
  int Count(unsigned long request) {
    int count = 0;
    const bool counted = ::ioctl(fd_.Get(), request, &count) == 0;
    countError_ = counted ? 0 : errno;
    return counted ? count : -1;
  }

  UucpLock lock_;  // declared first: goes last, after the device is closed
  Descriptor fd_;
  dev_t device_;
  LineSettings settings_;
  const DtrCall& setDtr_;  // the system's, which outlives its connections
  int countError_ = 0;     // of the last queue count
};

class TermiosPorts : public PortSystem {
 public:
  TermiosPorts(PortNameToPath nameToPath, PortClaimPlaces places, DtrCall setDtr)
      : nameToPath_(std::move(nameToPath)),
        places_(std::move(places)),
        setDtr_(setDtr ? std::move(setDtr) : DtrCall(SetDriverDtr)) {}

  std::string DeviceOf(const std::string& name) override { return nameToPath_(name); }

  // The other processes' descriptors, looked at once for every name that
  // stands for a device; the lock files, exclusive claims and our own
  // streams are still asked at each open.
  void BeginSearch(const std::vector<std::string>& paths, const std::function<void()>& service) override {
    std::vector<DeviceToFind> devices;
    for (const std::string& path : paths) {
      struct stat status {};
      if (::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode))
        devices.push_back(DeviceToFindAt(status, path));
    }
    searchUsers_ = OtherProcessesHolding(devices, places_.procRoot, {service, kServiceEvery},
                                         &searchUnreadable_, &searchBeyond_);
  }

  void EndSearch() override { searchUsers_.reset(); }

  std::unique_ptr<PortConnection> Open(const std::string& path, const LineSettings& settings,
                                       const HeldHere& heldHere, PortFailure* failure) override {
    auto failed = [failure](PortFailureKind kind, int error = 0) -> std::unique_ptr<PortConnection> {
      failure->kind = kind;
      failure->error = error;
      return nullptr;
    };
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return failed(FailureOfOpen(errno), errno);
    if (!S_ISCHR(status.st_mode)) return failed(PortFailureKind::NotATerminal);
    // The memory devices (/dev/null, /dev/zero, /dev/full, /dev/random) are
    // never lines, whoever holds them: and every process holds /dev/null.
    if (::major(status.st_rdev) == kMemoryDevices) return failed(PortFailureKind::NotATerminal, ENOTTY);
    // Another name (a link) for a device this process already holds.
    if (heldHere(status.st_rdev)) return failed(PortFailureKind::HeldHere);
    UucpLock lock;
    if (PortFailure claim = ClaimedByNoOneElse(path, status, &lock); claim.kind != PortFailureKind::None) {
      *failure = claim;
      return nullptr;
    }
    Descriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid()) return failed(FailureOfOpen(errno), errno);
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0) return failed(PortFailureKind::SystemError, errno);
    if (opened.st_rdev != status.st_rdev) return failed(PortFailureKind::NoDevice);  // replaced meanwhile
    // POSIX does not open ports exclusively: a lock keeps out every process
    // that takes it, TIOCEXCL the ones that do not (root excepted).
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      return failed(error == EWOULDBLOCK ? PortFailureKind::HeldExclusively : PortFailureKind::SystemError,
                    error);
    }
    // A flag that no process of all there are holds was left by one that is
    // gone (killed on a pseudo-terminal, whose flag outlives it).
    if (ExclusiveElsewhere(fd.Get()))
      return failed(lastUnreadable_ == 0 && !OpenHereElsewhere(status.st_rdev, fd.Get(), places_.procRoot)
                        ? PortFailureKind::ExclusiveFlagLeft
                        : PortFailureKind::HeldExclusively);
    termios t{};
    if (::tcgetattr(fd.Get(), &t) != 0) return failed(FailureOfTerminalCall(errno), errno);
    fd.RememberLineAsFound(t, settings);
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) return failed(FailureOfTerminalCall(errno), errno);
    fd.MarkExclusive();
    if (!ApplyLineSettings(&t, settings)) return failed(PortFailureKind::SettingsRefused);
    if (::tcsetattr(fd.Get(), TCSANOW, &t) != 0) return failed(PortFailureKind::SettingsRefused, errno);
    if (!LineSettingsTook(fd.Get(), t)) return failed(PortFailureKind::SettingsRefused);
    // What waited on the line before this open answers nothing we asked: a
    // pseudo-terminal keeps the answer its last user left unread, and the
    // first command would take it for its own answer.
    ::tcflush(fd.Get(), TCIFLUSH);
    SetModemLine(fd.Get(), TIOCM_RTS, settings.rtsOn);
    if (AskForLowLatency(fd.Get())) fd.MarkLowLatencyAdded();
    // Said before the first byte goes: what protects the port less than usual.
    failure->withoutLock = !lock.Held();
    if (failure->withoutLock) failure->lockFile = LockFileOf(path);
    failure->unseenProcesses = lastBeyond_;
    return std::make_unique<TermiosConnection>(std::move(lock), std::move(fd), status.st_rdev, settings,
                                               setDtr_);
  }

 private:
  // Asked before the device is opened, so that a port another program holds
  // gets no byte and no change of its line: its lock file, our own streams
  // and terminal, or (for programs that take no lock) another process having
  // the device open, as the search looked it up or as /proc shows it now.
  // Takes our own lock file.
  PortFailure ClaimedByNoOneElse(const std::string& path, const struct stat& node, UucpLock* lock) const {
    const dev_t device = node.st_rdev;
    PortFailure failure;
    LockRefusal refusal;
    lastBeyond_ = 0;
    if (!lock->Take(places_.lockFolder, path, &refusal)) {
      if (refusal.error) {
        failure.kind = PortFailureKind::SystemError;
        failure.error = refusal.error;
        return failure;
      }
      const bool ours = refusal.holder == ::getpid();
      failure.kind = ours ? PortFailureKind::HeldHere : PortFailureKind::LockedByProcess;
      failure.pid = refusal.holder;
      if (!ours) failure.lockFile = LockFileOf(path);
      if (refusal.holder > 0 && !ours) failure.processName = ProcessName(refusal.holder, places_.procRoot);
      return failure;
    }
    lastUnreadable_ = -1;
    DeviceUser user = UsedByThisProcess(device);
    if (user.kind == DeviceUser::Kind::NoOne) user = OtherUser(DeviceToFindAt(node, path));
    switch (user.kind) {
      case DeviceUser::Kind::NoOne: break;
      case DeviceUser::Kind::ThisProcess: failure.kind = PortFailureKind::HeldHere; break;
      case DeviceUser::Kind::OtherProcess: failure.kind = PortFailureKind::OpenInProcess; break;
      case DeviceUser::Kind::Unknown: failure.kind = PortFailureKind::SystemError; break;
      case DeviceUser::Kind::Unseen: failure.kind = PortFailureKind::HoldersUnseen; break;
    }
    failure.pid = user.pid;
    failure.processName = user.processName;
    failure.error = user.error;
    return failure;
  }

  DeviceUser OtherUser(const DeviceToFind& device) const {
    if (searchUsers_) {
      auto looked = searchUsers_->find(device.device);
      lastUnreadable_ = searchUnreadable_;
      lastBeyond_ = searchBeyond_;
      if (looked != searchUsers_->end()) return looked->second;
    }
    return OtherProcessesHolding({device}, places_.procRoot, {}, &lastUnreadable_, &lastBeyond_)
        .at(device.device);
  }

  std::string LockFileOf(const std::string& path) const {
    return places_.lockFolder + "/" + UucpLockFileName(path);
  }

  PortNameToPath nameToPath_;
  PortClaimPlaces places_;
  DtrCall setDtr_;
  std::optional<std::map<dev_t, DeviceUser>> searchUsers_;  // while a search runs
  int searchUnreadable_ = 0;  // processes whose descriptors the search's look could not read
  int searchBeyond_ = 0;      // of them, those outside our user namespace
  // Of the last look for holders: processes it could not look at; -1 when
  // none was made.
  mutable int lastUnreadable_ = -1;
  mutable int lastBeyond_ = 0;  // of them, those outside our user namespace
};

}  // namespace

std::unique_ptr<PortSystem> MakeTermiosPorts(PortNameToPath nameToPath, PortClaimPlaces places,
                                             DtrCall setDtr) {
  return std::make_unique<TermiosPorts>(std::move(nameToPath), std::move(places), std::move(setDtr));
}

std::unique_ptr<PortSystem> MakeSystemPortSystem() { return MakeTermiosPorts(ComNamesWithoutConsole()); }

std::unique_ptr<PortSystem> MakeSystemPortSystemAlsoByPath() {
  return MakeTermiosPorts([comNames = ComNamesWithoutConsole()](const std::string& name) {
    if (name.empty() || name[0] != '/') return comNames(name);
    return IsActiveConsole(name, "/sys") ? std::string() : name;
  });
}

const char* const kDeviceFilePrefix = "/";

std::string DevicePathOf(const std::string& portName) {
  if (!portName.empty() && portName[0] == '/') return portName;
  return ComNameToDevicePath(portName);
}

std::string ComNameOf(const std::string& devicePath) { return ComNameOfDevice(devicePath); }

}  // namespace os
