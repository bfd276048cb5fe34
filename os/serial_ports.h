// What a set of serial ports does, each connection held under an object
// number. A number that holds no connection makes every operation do nothing
// (and give 0). Bytes pass both ways unaltered, all 256 values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/input_to_watch.h"

namespace os {

enum class Parity { None };
enum class StopBits { One };

struct LineSettings {
  int baud = 9600;
  int dataBits = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
  bool ctsFlowControl = false;
  bool rtsOn = false;
  // Read time-outs: between two bytes, and in total per byte plus a constant.
  int readIntervalMs = 100;
  int readPerByteMs = 10;
  int readConstantMs = 100;
  // Write time-out in total: per byte plus a constant.
  int writePerByteMs = 100;
  int writeConstantMs = 10;
};

// Why a port did not open: what the operator can be told, and act on.
enum class PortFailureKind {
  None,               // it opened
  NoDevice,           // the name stands for no device, or none is there
  NotATerminal,       // the name's file is something other than a serial line
  PermissionDenied,   // the system does not let this user open it
  HeldHere,           // this process holds it: another connection, a standard stream, its own terminal
  LockedByProcess,    // a lock file names a running process (pid; 0: one that names none we can check)
  OpenInProcess,      // another process has it open (pid)
  HeldExclusively,    // another holder claimed it for itself alone
  SettingsRefused,    // the line did not take the settings
  SystemError,        // the system failed otherwise: error says how
  HoldersUnseen,      // no list of processes (no /proc) shows whether another holds it: taken as held
  ExclusiveFlagLeft,  // claimed for one holder alone, yet no process of all there are has it open
};

struct PortFailure {
  PortFailureKind kind = PortFailureKind::None;
  std::string devicePath;   // what the name stands for; "" when nothing
  int pid = 0;              // LockedByProcess, OpenInProcess, HeldHere
  std::string processName;  // with pid, where the system tells it
  int error = 0;            // the system's error code, where it gave one
  // LockedByProcess: the lock file that holds the port, for the operator to
  // look at or remove; after an open without a lock of our own: the one that
  // could not be made. "" where ports take no lock files.
  std::string lockFile{};
  // After an open that worked, what protects the port less than usual: no
  // lock file of our own could be made (the lock folder is absent or cannot
  // be written), and how many processes the look for other holders could
  // not see into because they live outside this process's user namespace
  // (any of them may hold the port unseen).
  bool withoutLock = false;
  int unseenProcesses = 0;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens the named port exclusively and applies the settings. Only once the
  // new connection is configured does it replace what the number held; on
  // any failure the number keeps what it had and nothing stays open.
  virtual bool Open(int number, const std::string& name, const LineSettings& settings) = 0;
  // Why the last Open failed (kind None after one that worked), with the
  // device its name stands for either way.
  virtual PortFailure LastOpenFailure() const { return {}; }
  // A search is about to try these names one after another. The ports may
  // make now, once for all of them, the checks they would otherwise make
  // before each open (which other programs have the devices open), calling
  // `service` every few milliseconds while they do so that windows keep
  // painting; the opens of the search rely on those answers until EndSearch.
  virtual void BeginSearch(const std::vector<std::string>& names, const std::function<void()>& service) {
    (void)names;
    (void)service;
  }
  virtual void EndSearch() {}
  virtual void Close(int number) = 0;
  // The connection under `from` goes under `to` as it is (its line, its DTR
  // level, the bytes waiting in it), closing what `to` held; nothing changes
  // when `from` holds none.
  virtual void Renumber(int from, int to) = 0;
  // Renumber's rule over a table of connections by number.
  template <class Connection>
  static void MoveUnderNumber(std::map<int, Connection>& connections, int from, int to) {
    if (from == to) return;
    auto connection = connections.extract(from);
    if (connection.empty()) return;
    connections.erase(to);
    connection.key() = to;
    connections.insert(std::move(connection));
  }
  virtual bool IsOpen(int number) const = 0;
  // Bytes received and not yet read; -1 when the driver reports an error.
  virtual int BytesIn(int number) = 0;
  // Bytes written and not yet sent; -1 when the driver reports an error
  // (a device that vanished), so that no one waits for the queue forever.
  virtual int BytesOut(int number) = 0;
  // The system's error code behind the number's last count that gave -1
  // (EIO for a hung-up line); 0 after a count that worked.
  virtual int LastCountError(int number) const {
    (void)number;
    return 0;
  }
  // Reads up to count bytes within the read time-outs; gives the count read.
  virtual int Read(int number, std::uint8_t* buffer, int count) = 0;
  // Queues the bytes within the write time-out; gives the count written.
  virtual int Write(int number, const std::uint8_t* buffer, int count) = 0;
  virtual void SetDtr(int number, bool on) = 0;
  virtual void CloseAll() = 0;
  // What an event wait can watch for the connection's input (so that it
  // wakes when the device answers); none when the number holds no
  // connection or the ports have nothing to watch.
  virtual InputToWatch WatchedInput(int number) const {
    (void)number;
    return {};
  }
};

}  // namespace os
