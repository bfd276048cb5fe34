#include "os/windows/win32_serial_ports.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "os/com_name.h"
#include "os/port_names.h"
#include "os/windows/wide_text.h"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// A read or write that the driver's time-outs should end is given up after
// this much more, should a driver not keep them.
constexpr DWORD kTimeOutMarginMs = 200;

HANDLE NewEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// An OVERLAPPED event with its low bit set: the call still signals the
// event, but queues no completion packet for the handle.
HANDLE NoCompletionPacket(HANDLE event) {
  return reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(event) | 1);
}

// The frame, with every kind of flow control off and nothing that alters a
// byte: 8-bit transparent. XON/XOFF goes off whatever the driver had, since
// it would swallow 0x11 and 0x13; the error and null characters too, and
// DSR flow control, which a programmer that does not drive DSR would stall.
// The DTR line stays as the driver has it at the opening (enabled or
// disabled: both let EscapeCommFunction switch it), but for DTR handshake,
// which would refuse the switching: that becomes disabled.
void ApplyLineSettings(DCB* dcb, const LineSettings& settings) {
  dcb->BaudRate = static_cast<DWORD>(settings.baud);
  dcb->ByteSize = static_cast<BYTE>(settings.dataBits);
  dcb->Parity = NOPARITY;
  dcb->StopBits = ONESTOPBIT;
  dcb->fBinary = TRUE;
  dcb->fParity = FALSE;
  dcb->fOutxCtsFlow = settings.ctsFlowControl ? TRUE : FALSE;
  dcb->fOutxDsrFlow = FALSE;
  if (dcb->fDtrControl == DTR_CONTROL_HANDSHAKE) dcb->fDtrControl = DTR_CONTROL_DISABLE;
  dcb->fDsrSensitivity = FALSE;
  dcb->fTXContinueOnXoff = TRUE;
  dcb->fOutX = FALSE;
  dcb->fInX = FALSE;
  dcb->fErrorChar = FALSE;
  dcb->fNull = FALSE;
  dcb->fRtsControl = settings.rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  // An error would otherwise stop every read and write until it is cleared.
  dcb->fAbortOnError = FALSE;
}

// SetCommState can succeed with a driver that kept part of the old state:
// the parts the link relies on are read back. (Wine reads fDtrControl back
// as enabled whatever was set, so DTR is not among them.)
bool LineSettingsTook(HANDLE port, const DCB& wanted) {
  DCB now{};
  now.DCBlength = sizeof(now);
  if (!::GetCommState(port, &now)) return false;
  return now.BaudRate == wanted.BaudRate && now.ByteSize == wanted.ByteSize && now.Parity == wanted.Parity &&
         now.StopBits == wanted.StopBits && now.fOutxCtsFlow == wanted.fOutxCtsFlow &&
         now.fOutX == wanted.fOutX && now.fInX == wanted.fInX;
}

COMMTIMEOUTS TimeOuts(const LineSettings& settings) {
  COMMTIMEOUTS timeOuts{};
  timeOuts.ReadIntervalTimeout = static_cast<DWORD>(settings.readIntervalMs);
  timeOuts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(settings.readPerByteMs);
  timeOuts.ReadTotalTimeoutConstant = static_cast<DWORD>(settings.readConstantMs);
  timeOuts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(settings.writePerByteMs);
  timeOuts.WriteTotalTimeoutConstant = static_cast<DWORD>(settings.writeConstantMs);
  return timeOuts;
}

void SetDriverDtr(void* handle, bool on) {
  // A line without modem lines (a pseudo-terminal under Wine) refuses the
  // call; that is fine.
  ::EscapeCommFunction(static_cast<HANDLE>(handle), on ? SETDTR : CLRDTR);
}

struct FoundLine {
  DCB state;
  COMMTIMEOUTS timeOuts;
};

// One open port with its events. Not movable: the system writes into the
// OVERLAPPED blocks of pending calls.
class Win32Connection : public PortConnection {
 public:
  Win32Connection(HANDLE port, const LineSettings& settings, const DtrCall& setDtr)
      : port_(port), settings_(settings), setDtr_(setDtr) {}
  ~Win32Connection() override {
    if (waitEvent_) {
      StopWatching();
      ::CloseHandle(waitEvent_);
    }
    if (found_) LeaveAsFound();
    ::CloseHandle(port_);
    if (ioEvent_) ::CloseHandle(ioEvent_);
  }
  Win32Connection(const Win32Connection&) = delete;
  Win32Connection& operator=(const Win32Connection&) = delete;

  void RememberLineAsFound(const DCB& state, const COMMTIMEOUTS& timeOuts) {
    found_ = FoundLine{state, timeOuts};
  }

  bool MakeEvents(InputWatch watch) {
    watch_ = watch;
    overlappedIo_ = watch != InputWatch::None;
    if (!overlappedIo_) return true;
    ioEvent_ = NewEvent();
    waitEvent_ = NewEvent();
    if (!ioEvent_ || !waitEvent_) return false;
    return watch != InputWatch::CommEvent || ::SetCommMask(port_, EV_RXCHAR);
  }

  // Bytes received and not yet read: the one a pending read took, and the
  // driver's queue; -1 when the driver fails the query.
  int BytesIn() override {
    TakeReadAhead(false);
    COMSTAT status{};
    if (!QueryQueues(&status)) return -1;
    return static_cast<int>(status.cbInQue) + (held_ ? 1 : 0);
  }

  int BytesOut() override {
    COMSTAT status{};
    if (!QueryQueues(&status)) return -1;
    return static_cast<int>(status.cbOutQue);
  }

  // The system's error behind the last count that failed; 0 after one that worked.
  int LastCountError() const override { return lastCountError_; }

  int Read(std::uint8_t* buffer, int count) override {
    TakeReadAhead(true);
    int done = 0;
    if (held_) {
      buffer[done++] = heldByte_;
      held_ = false;
    }
    if (done < count) done += Transfer(true, buffer + done, count - done);
    return done;
  }

  int Write(const std::uint8_t* buffer, int count) override {
    return Transfer(false, const_cast<std::uint8_t*>(buffer), count);
  }

  void SetDtr(bool on) override { setDtr_(port_, on); }

  InputToWatch WatchedInput() override {
    HANDLE event = WatchedEvent();
    if (!event) return {};
    return {.handle = reinterpret_cast<std::intptr_t>(event)};
  }

 private:
  // Both directions: overlapped, the call's end waited for within the
  // time-outs the driver was given (and a margin, then cancelled).
  int Transfer(bool in, void* buffer, int count) {
    DWORD moved = 0;
    const DWORD size = static_cast<DWORD>(count);
    if (!overlappedIo_) {
      if (in)
        ::ReadFile(port_, buffer, size, &moved, nullptr);
      else
        ::WriteFile(port_, buffer, size, &moved, nullptr);
      return static_cast<int>(moved);
    }
    // The call resets the event as it starts, and the set low bit keeps a
    // call that ends at once from being queued to a completion port (the
    // port has none): neither costs a call of its own.
    OVERLAPPED overlapped{};
    overlapped.hEvent = NoCompletionPacket(ioEvent_);
    BOOL done = in ? ::ReadFile(port_, buffer, size, &moved, &overlapped)
                   : ::WriteFile(port_, buffer, size, &moved, &overlapped);
    if (done) return static_cast<int>(moved);
    if (::GetLastError() != ERROR_IO_PENDING) return 0;
    const DWORD limit = in ? static_cast<DWORD>(settings_.readPerByteMs * count + settings_.readConstantMs)
                           : static_cast<DWORD>(settings_.writePerByteMs * count + settings_.writeConstantMs);
    if (::WaitForSingleObject(ioEvent_, limit + kTimeOutMarginMs) != WAIT_OBJECT_0) {
      ::CancelIoEx(port_, &overlapped);
    }
    moved = 0;
    ::GetOverlappedResult(port_, &overlapped, &moved, TRUE);
    return static_cast<int>(moved);
  }

  // The event an event wait watches: signalled while bytes are waiting, or
  // when one arrives. A wait that ended is armed again here, as the link
  // asks for it before each event wait.
  HANDLE WatchedEvent() {
    if (!waitEvent_ || watchFailed_) return nullptr;
    if (watch_ == InputWatch::PendingRead) return ReadAheadEvent();
    if (waitPending_) {
      DWORD unused = 0;
      if (::GetOverlappedResult(port_, &waitOverlapped_, &unused, FALSE)) {
        waitPending_ = false;
      } else if (::GetLastError() == ERROR_IO_INCOMPLETE) {
        // Still waiting; the event may have been set by hand for bytes
        // that have been read since.
        ::ResetEvent(waitEvent_);
      } else {
        // A driver that ends the wait with an error (Wine's on a
        // pseudo-terminal aborts it at once) would keep the event
        // signalled: the event wait then runs its short time instead.
        waitPending_ = false;
        watchFailed_ = true;
        return nullptr;
      }
    }
    if (!waitPending_) {
      ::ResetEvent(waitEvent_);
      waitOverlapped_ = OVERLAPPED{};
      waitOverlapped_.hEvent = waitEvent_;
      eventMask_ = 0;
      if (::WaitCommEvent(port_, &eventMask_, &waitOverlapped_)) {
        ::SetEvent(waitEvent_);
      } else if (::GetLastError() == ERROR_IO_PENDING) {
        waitPending_ = true;
      } else {
        watchFailed_ = true;
        return nullptr;
      }
    }
    // EV_RXCHAR tells of bytes that arrive from now on; those already
    // there must not let the wait sleep.
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(port_, &errors, &status) && status.cbInQue > 0) ::SetEvent(waitEvent_);
    return waitEvent_;
  }

  // Also clears a pending line error, so that it never holds up later reads
  // and writes.
  bool QueryQueues(COMSTAT* status) {
    DWORD errors = 0;
    if (::ClearCommError(port_, &errors, status)) {
      lastCountError_ = 0;
      return true;
    }
    lastCountError_ = static_cast<int>(::GetLastError());
    return false;
  }

  // The watch of InputWatch::PendingRead: a read of one byte kept pending,
  // whose end the event tells. The byte it took is held until read.
  HANDLE ReadAheadEvent() {
    TakeReadAhead(false);
    if (!held_ && !waitPending_) {
      // The read resets the event as it starts.
      waitOverlapped_ = OVERLAPPED{};
      waitOverlapped_.hEvent = NoCompletionPacket(waitEvent_);
      DWORD moved = 0;
      if (::ReadFile(port_, &aheadByte_, 1, &moved, &waitOverlapped_)) {
        waitPending_ = true;  // ended at once: taken below
        TakeReadAhead(false);
      } else if (::GetLastError() == ERROR_IO_PENDING) {
        waitPending_ = true;
      } else {
        watchFailed_ = true;
        return nullptr;
      }
    }
    if (held_) {
      ::SetEvent(waitEvent_);
    } else {
      DWORD errors = 0;
      COMSTAT status{};
      if (::ClearCommError(port_, &errors, &status) && status.cbInQue > 0) ::SetEvent(waitEvent_);
    }
    return waitEvent_;
  }

  // Takes the byte of a pending read that has ended. With finish, a read
  // still pending is given the time of a one-byte read to end (the byte it
  // waits for is often in the driver's queue already), then cancelled.
  void TakeReadAhead(bool finish) {
    if (watch_ != InputWatch::PendingRead || !waitPending_) return;
    DWORD moved = 0;
    if (!ReadAheadEnded(&moved)) {
      if (!finish) return;
      const auto deadline =
          Clock::now() + std::chrono::milliseconds(settings_.readPerByteMs + settings_.readConstantMs);
      bool ended = false;
      while (!ended && Clock::now() < deadline) {
        // The event may have been set by hand; the system sets it again
        // when the read ends, so a reset before the check loses nothing.
        ::ResetEvent(waitEvent_);
        if ((ended = ReadAheadEnded(&moved))) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        ::WaitForSingleObject(waitEvent_, static_cast<DWORD>(std::max<long long>(left, 0) + 1));
        ended = ReadAheadEnded(&moved);
      }
      if (!ended) {
        ::CancelIoEx(port_, &waitOverlapped_);
        moved = 0;
        ::GetOverlappedResult(port_, &waitOverlapped_, &moved, TRUE);
      }
    }
    waitPending_ = false;
    if (moved == 1) {
      heldByte_ = aheadByte_;
      held_ = true;
    }
  }

  // True when the pending read has ended (well or not), with its count.
  bool ReadAheadEnded(DWORD* moved) {
    *moved = 0;
    if (::GetOverlappedResult(port_, &waitOverlapped_, moved, FALSE)) return true;
    if (::GetLastError() == ERROR_IO_INCOMPLETE) return false;
    *moved = 0;
    return true;
  }

  // A pending WaitCommEvent ends when the mask changes, a pending read when
  // it is cancelled; it must have ended before its OVERLAPPED goes.
  void StopWatching() {
    if (watch_ == InputWatch::PendingRead) {
      DWORD moved = 0;
      if (waitPending_ && !ReadAheadEnded(&moved)) {
        ::CancelIoEx(port_, &waitOverlapped_);
        ::GetOverlappedResult(port_, &waitOverlapped_, &moved, TRUE);
      }
      waitPending_ = false;
      return;
    }
    ::SetCommMask(port_, 0);
    if (!waitPending_) return;
    DWORD unused = 0;
    if (!::GetOverlappedResult(port_, &waitOverlapped_, &unused, FALSE) &&
        ::GetLastError() == ERROR_IO_INCOMPLETE) {
      ::CancelIoEx(port_, &waitOverlapped_);
      ::GetOverlappedResult(port_, &waitOverlapped_, &unused, TRUE);
    }
    waitPending_ = false;
  }

  // The last byte (CmdEnd) gets its time on the wire before the line
  // changes back; a queue that does not drain in that time is purged, as
  // closing would otherwise wait for it.
  void LeaveAsFound() {
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(settings_.writePerByteMs + settings_.writeConstantMs);
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      if (!::ClearCommError(port_, &errors, &status) || status.cbOutQue == 0) break;
      if (Clock::now() >= deadline) {
        ::PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR);
        break;
      }
      ::Sleep(1);
    }
    ::SetCommState(port_, &found_->state);
    ::SetCommTimeouts(port_, &found_->timeOuts);
  }

  HANDLE port_;
  LineSettings settings_;
  const DtrCall& setDtr_;  // the system's, which outlives its connections
  std::optional<FoundLine> found_;
  HANDLE ioEvent_ = nullptr;
  HANDLE waitEvent_ = nullptr;
  OVERLAPPED waitOverlapped_{};
  DWORD eventMask_ = 0;
  bool waitPending_ = false;
  bool watchFailed_ = false;
  bool overlappedIo_ = false;
  InputWatch watch_ = InputWatch::None;
  std::uint8_t aheadByte_ = 0;  // where the pending read puts its byte
  std::uint8_t heldByte_ = 0;
  bool held_ = false;
  int lastCountError_ = 0;
};

class Win32Ports : public PortSystem {
 public:
  Win32Ports(PortNameToDevice nameToDevice, DtrCall setDtr, InputWatch watch)
      : nameToDevice_(std::move(nameToDevice)),
        setDtr_(setDtr ? std::move(setDtr) : DtrCall(SetDriverDtr)),
        watch_(watch) {}

  std::string DeviceOf(const std::string& name) override { return Narrow(nameToDevice_(name)); }

  // The port names are the system's own: no device path is told beside them.
  bool TellsDevice() const override { return false; }

  std::unique_ptr<PortConnection> Open(const std::string& device, const LineSettings& settings,
                                       const HeldHere&, PortFailure* failure) override {
    auto refuse = [failure](PortFailureKind kind, DWORD error = 0) -> std::unique_ptr<PortConnection> {
      failure->kind = kind;
      failure->error = static_cast<int>(error);
      return nullptr;
    };
    // Share mode 0: a port another program holds fails with access denied,
    // before anything of it is changed or written.
    HANDLE port =
        ::CreateFileW(Widen(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      watch_ == InputWatch::None ? 0 : FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) return refuse(OpenFailureKind(::GetLastError()), ::GetLastError());
    auto connection = std::make_unique<Win32Connection>(port, settings, setDtr_);
    DCB state{};
    state.DCBlength = sizeof(state);
    COMMTIMEOUTS timeOuts{};
    if (!::GetCommState(port, &state) || !::GetCommTimeouts(port, &timeOuts))
      return refuse(PortFailureKind::NotATerminal, ::GetLastError());
    connection->RememberLineAsFound(state, timeOuts);
    // The recommended 1-byte queues; a driver that keeps larger ones may.
    ::SetupComm(port, 1, 1);
    ApplyLineSettings(&state, settings);
    if (!::SetCommState(port, &state)) return refuse(PortFailureKind::SettingsRefused, ::GetLastError());
    if (!LineSettingsTook(port, state)) return refuse(PortFailureKind::SettingsRefused);
    COMMTIMEOUTS wanted = TimeOuts(settings);
    if (!::SetCommTimeouts(port, &wanted)) return refuse(PortFailureKind::SettingsRefused, ::GetLastError());
    if (!connection->MakeEvents(watch_)) return refuse(PortFailureKind::SystemError, ::GetLastError());
    return connection;
  }

 private:
  static PortFailureKind OpenFailureKind(DWORD error) {
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_DEV_NOT_EXIST:
      case ERROR_BAD_UNIT:
      case ERROR_NOT_READY: return PortFailureKind::NoDevice;
      // What Windows answers for a port that another program has open.
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION: return PortFailureKind::HeldExclusively;
      default: return PortFailureKind::SystemError;
    }
  }

  PortNameToDevice nameToDevice_;
  DtrCall setDtr_;
  InputWatch watch_;
};

}  // namespace

std::wstring ComNameToDevicePath(const std::string& name) {
  const int number = ComNumber(name);
  return number == 0 ? std::wstring() : L"\\\\.\\" + Widen(ComName(number));
}

std::unique_ptr<PortSystem> MakeWin32Ports(PortNameToDevice nameToDevice, DtrCall setDtr, InputWatch watch) {
  return std::make_unique<Win32Ports>(std::move(nameToDevice), std::move(setDtr), watch);
}

// The pending read keeps the pace under Wine, where the driver aborts a
// WaitCommEvent on a pseudo-terminal and a plain 1 ms wait misses the
// answer by up to its length (bench/windows/run).
std::unique_ptr<PortSystem> MakeSystemPortSystem() {
  return MakeWin32Ports(ComNameToDevicePath, {}, InputWatch::PendingRead);
}

// A name in the device namespace ("\\.\COM5", "\\.\CNCA0") is opened as it is.
std::unique_ptr<PortSystem> MakeSystemPortSystemAlsoByPath() {
  return MakeWin32Ports(
      [](const std::string& name) {
        if (name.rfind("\\\\.\\", 0) == 0 && name.size() > 4) return Widen(name);
        return ComNameToDevicePath(name);
      },
      {}, InputWatch::PendingRead);
}

const char* const kDeviceFilePrefix = "\\\\.\\";

std::string DevicePathOf(const std::string& portName) { return Narrow(ComNameToDevicePath(portName)); }

// "\\.\COM5" or "COM5" (any letter case) gives "COM5"; anything else "".
std::string ComNameOf(const std::string& devicePath) {
  std::string name = devicePath.rfind("\\\\.\\", 0) == 0 ? devicePath.substr(4) : devicePath;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ComNameToDevicePath(name).empty() ? std::string() : name;
}

}  // namespace os
