/*
 * Spawns the emulator tool with its standard output on a pipe and reads one line from it, which
 * becomes the terminal path. From then on the object holds the child's pid, which the signalling
 * and stopping methods act on until the child is reaped. The two free functions exchange bytes
 * with the emulator through a port the caller has already opened.
 */
#include "tests/support/emulator_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <utility>

extern char** environ;

namespace testsupport {

namespace {
// Only a guard against a tool that never starts: it prints its path at once.
constexpr int kStartGuardMs = 10000;
constexpr auto kAnswerGuard = std::chrono::seconds(10);
}  // namespace

int NextAnswer(os::SerialPorts& ports, int number) {
  auto guard = std::chrono::steady_clock::now() + kAnswerGuard;
  while (ports.BytesIn(number) < 1) {
    // The wait spins on the count, and a negative count does not end it early, so a port in error
    // costs the full guard.
    if (std::chrono::steady_clock::now() > guard) return -1;
  }
  std::uint8_t byte = 0;
  return ports.Read(number, &byte, 1) == 1 ? byte : -1;
}

int Turn(os::SerialPorts& ports, int number, std::uint8_t byte) {
  if (ports.Write(number, &byte, 1) != 1) return -1;
  return NextAnswer(ports, number);
}

std::string EmulatorProcess::ToolPath() {
  const char* folder = std::getenv("ZARMEK_BUILD_DIR");
  return std::string(folder ? folder : ".") + "/programmer-emulator";
}

EmulatorProcess::EmulatorProcess(const std::vector<std::string>& options) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  std::string tool = ToolPath();
  std::vector<char*> argv;
  argv.push_back(tool.data());
  // Spawning wants mutable pointers, so the options are copied; the copies must be complete before
  // their addresses are taken and must outlive the spawn.
  std::vector<std::string> copies = options;
  for (std::string& option : copies) argv.push_back(option.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not inherit close-on-exec, so the tool keeps its standard output while both
  // original pipe ends close in it.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  std::string line;
  // The parent has closed its own write end, so a tool that exits early gives end of file here.
  // The guard applies to each byte, not to the whole line.
  while (pid_ > 0) {
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, kStartGuardMs) <= 0) break;
    char c;
    if (::read(out[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  ::close(out[0]);
  if (!line.empty() && line[0] == '/') terminalPath_ = line;
}

EmulatorProcess::~EmulatorProcess() { Stop(); }

void EmulatorProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

int EmulatorProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  return Reap();
}

void EmulatorProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  Reap();
}

int EmulatorProcess::Reap() {
  int status = 0;
  // The pid is forgotten before the wait, so a later Stop, Kill or destructor cannot signal a
  // number the system may have reused.
  pid_t pid = std::exchange(pid_, -1);
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testsupport
