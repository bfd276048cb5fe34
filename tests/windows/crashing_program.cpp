// A Windows program that says a line and then reads through a null
// pointer: under the test runner, a crash must end the program at once
// with a code that is not success.
#include <cstdio>

int main() {
  std::puts("about to crash");
  std::fflush(stdout);
  volatile int* const nowhere = nullptr;
  return *nowhere;
}
