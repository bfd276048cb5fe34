// e2e-held-terminal <file>: a pseudo-terminal that this process holds open
// the way a terminal program does (cooked, 38400 baud, echo on) without any
// lock file. Prints the terminal's path as one line, then appends every byte
// that anyone writes to the terminal to <file>, until SIGTERM or SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

volatile sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

bool Cook(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS8 | CREAD;
  return ::cfsetspeed(&t, B38400) == 0 && ::tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file for the bytes written to the terminal>\n", argv[0]);
    return 2;
  }
  int received = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (received < 0 || master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("e2e-held-terminal");
    return 1;
  }
  const char* path = ::ptsname(master);
  int held = path ? ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (held < 0 || !Cook(held)) {
    std::perror("e2e-held-terminal");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = Stop;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  std::printf("%s\n", path);
  std::fflush(stdout);

  while (!g_stop) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    char bytes[256];
    ssize_t n = ::read(master, bytes, sizeof bytes);
    if (n > 0 && ::write(received, bytes, n) != n) return 1;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return 1;
  }
  ::close(held);
  return 0;
}
