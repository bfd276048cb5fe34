// plain-host: a whole programmer host in the plainest form there is, as a
// program of its own, so that its CPU time can be set beside the window
// program's and the command line's whole runs. It opens the device, makes
// it raw at 9600 baud, and makes the turns of one operation: the identify
// handshake, then the chip's dump (read, compare) or a dump, the
// programming run and a dump again (programming, with its checks before and
// after). Each host byte is written with DTR off for a command byte and on
// for a data byte (the line switched only when that changes), and the
// device's one answer is taken by a read that sleeps until a byte comes or
// 4 s pass. None of the application's code: termios, write and read.
//
//   plain-host DEVICE read|program
//
// Exit code 0 when every answer came (and the identify answer was the
// programmer's), 1 when not, 2 for a wrong command line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/plain_turns.h"
#include "link/protocol.h"

namespace {

namespace link = programmer_link;

class PlainHost {
 public:
  explicit PlainHost(int fd) : fd_(fd) {}

  // Writes the byte with the DTR level it needs and reads the answer.
  bool Turn(std::uint8_t byte, bool dtrOn, std::uint8_t* answer) {
    return Send(byte, dtrOn) && Receive(answer);
  }
  bool Send(std::uint8_t byte, bool dtrOn) {
    if (dtrOn != dtrOn_) {
      int bits = TIOCM_DTR;
      // A pseudo-terminal has no modem lines: the call fails there, as it
      // costs the same system call either way.
      ::ioctl(fd_, dtrOn ? TIOCMBIS : TIOCMBIC, &bits);
      dtrOn_ = dtrOn;
    }
    for (;;) {
      ssize_t n = ::write(fd_, &byte, 1);
      if (n == 1) return true;
      if (n < 0 && errno != EINTR) return false;
    }
  }

 private:
  // VMIN 0, VTIME 40: the read sleeps until a byte comes or 4 s pass.
  bool Receive(std::uint8_t* answer) {
    for (;;) {
      ssize_t n = ::read(fd_, answer, 1);
      if (n == 1) return true;
      if (n == 0 || errno != EINTR) return false;
    }
  }

  int fd_;
  bool dtrOn_ = true;  // so that the first command byte switches it off
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "read") != 0 && std::strcmp(argv[2], "program") != 0)) {
    std::fprintf(stderr, "usage: %s DEVICE read|program\n", argv[0]);
    return 2;
  }
  int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  if (fd < 0 || ::tcgetattr(fd, &t) != 0) {
    std::fprintf(stderr, "plain-host: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  ::cfmakeraw(&t);
  ::cfsetspeed(&t, B9600);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 40;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return 1;

  PlainHost host(fd);
  std::uint8_t answer = 0;
  bool ok = host.Turn(link::CmdIdentify, false, &answer) && answer == link::IdentifyReply;
  if (ok && std::strcmp(argv[2], "read") == 0) {
    ok = bench::DumpTurns(host);
  } else if (ok) {
    ok = bench::DumpTurns(host) && bench::ProgramTurns(host, bench::ProgrammedPattern()) &&
         bench::DumpTurns(host);
  }
  ::close(fd);
  if (!ok) std::fprintf(stderr, "plain-host: an answer did not come, or was not the programmer's\n");
  return ok ? 0 : 1;
}
