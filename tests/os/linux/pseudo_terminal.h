// Pseudo-terminals for the termios port tests: a pair of the test's own (so
// that the test reads whatever a port writes, sends what it reads, and can
// hang it up), the line left as a terminal program would leave it, a
// snapshot of the line, and another process that holds a terminal open
// without any lock.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/linux/termios_serial_ports.h"

namespace porttest {

// A lock folder of this test program's own, removed when it ends, so that
// the tests neither see nor leave lock files of the machine's.
const std::string& TestLockFolder();

// Termios ports whose names are a test's own; unknown names have no device.
// Their lock files go to TestLockFolder() unless the places say otherwise.
std::unique_ptr<os::SerialPorts> PortsNamed(std::map<std::string, std::string> paths);
std::unique_ptr<os::SerialPorts> PortsNamed(std::map<std::string, std::string> paths,
                                            os::PortClaimPlaces places);

// Leaves the terminal as a terminal program might: cooked, echoing, with
// XON/XOFF, CR translation, hardware flow control, 7 bits with parity at
// 38400 baud.
void Cook(const std::string& path);

// The line settings of a terminal, as far as a port could change them.
struct LineSnapshot {
  tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  speed_t ispeed = 0, ospeed = 0;
  cc_t vmin = 0, vtime = 0;
  bool operator==(const LineSnapshot&) const = default;
};
LineSnapshot LineOf(const std::string& path);
// Through a descriptor the test holds (where an exclusive claim keeps a
// new open out).
LineSnapshot LineOf(int fd);

// A pseudo-terminal pair: the test keeps the master side.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  const std::string& Path() const { return path_; }
  // Bytes written to the terminal so far (read from the master side). With
  // atLeast, waits for that many while the terminal is open: the kernel
  // hands a large write across in pieces.
  std::string Written(std::size_t atLeast = 0);
  // Bytes for the terminal to receive, as a device would send them.
  void Send(const std::string& bytes);
  // Closes the master side: the terminal is hung up, as by a pulled device.
  void HangUp();

 private:
  int master_ = -1;
  std::string path_;
};

// A child process that has the terminal open, and no lock, until the object goes.
class HolderProcess {
 public:
  explicit HolderProcess(const std::string& path);
  ~HolderProcess();
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;
  bool Holds() const { return holds_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

// The PID of a process that has ended and been reaped.
pid_t GonePid();

// While the object lives this process has only `left` descriptors free: its
// limit is lowered near what it has open and the rest filled up.
class DescriptorsUsedUp {
 public:
  explicit DescriptorsUsedUp(int left);
  ~DescriptorsUsedUp();
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;
  bool IsReady() const { return ready_; }

 private:
  std::vector<int> fillers_;
  rlimit limit_{};
  bool ready_ = false;
};

// While the object lives the terminal is this process's standard input.
class TerminalAsStandardInput {
 public:
  explicit TerminalAsStandardInput(const std::string& path);
  ~TerminalAsStandardInput();
  TerminalAsStandardInput(const TerminalAsStandardInput&) = delete;
  TerminalAsStandardInput& operator=(const TerminalAsStandardInput&) = delete;
  bool IsReady() const { return ready_; }

 private:
  int saved_ = -1;
  bool ready_ = false;
};

}  // namespace porttest
