// The standard input's terminal: what was typed before a question is
// dropped, so that only what is typed after it answers it.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <string>

#include "os/terminal.h"
#include "tests/os/linux/pseudo_terminal.h"

namespace {

// Whether the standard input has bytes within the time (a guard of seconds
// for bytes on their way, 0 to look only).
bool Readable(int milliseconds) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, milliseconds) == 1 && (input.revents & POLLIN);
}

TEST(TypedAhead, LinesTypedBeforeTheQuestionAreDroppedAndTheNextOneIsRead) {
  porttest::PseudoTerminal terminal;
  porttest::TerminalAsStandardInput input(terminal.Path());
  ASSERT_TRUE(input.IsReady());
  terminal.Send("\n\n");
  ASSERT_TRUE(Readable(10'000));
  os::DiscardTypedAhead();
  EXPECT_FALSE(Readable(0));
  terminal.Send("q\n");
  ASSERT_TRUE(Readable(10'000));
  char line[16] = {};
  EXPECT_EQ(std::string(line, static_cast<std::size_t>(::read(STDIN_FILENO, line, sizeof line))), "q\n");
}

}  // namespace
