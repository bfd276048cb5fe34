// The programmer-emulator tool run as a child process for tests over a real
// pseudo-terminal. The constructor waits for the terminal's path; the
// destructor stops the tool (SIGTERM) and reaps it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/serial_ports.h"

namespace testsupport {

class EmulatorProcess {
 public:
  explicit EmulatorProcess(const std::vector<std::string>& options = {});
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  // "" when the tool did not start or printed no path.
  const std::string& TerminalPath() const { return terminalPath_; }
  void Signal(int signal) const;
  // Sends SIGTERM and waits; gives the exit code, or -1 when it did not exit normally.
  int Stop();
  // SIGKILL and reap: the other side of the terminal is gone at once.
  void Kill();

  // The tool in the build folder (ZARMEK_BUILD_DIR, set by CTest).
  static std::string ToolPath();

 private:
  int Reap();

  pid_t pid_ = -1;
  std::string terminalPath_;
};

// Lock-step turns on a port that carries the emulator, without the link:
// the next answer byte (-1 when none comes before a guard of seconds that
// only stops a broken run), and one byte written then its answer.
int NextAnswer(os::SerialPorts& ports, int number);
int Turn(os::SerialPorts& ports, int number, std::uint8_t byte);

}  // namespace testsupport
