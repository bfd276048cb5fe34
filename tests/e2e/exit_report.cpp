// e2e-exit-report <report file> <command> [argument...]: runs the command as
// its child, writes "pid N" to the report file as soon as the child runs,
// and once it has ended appends "exited N" (it called exit) or "killed N"
// (a signal ended it): a shell's $? says 130 for both. Ends with the
// child's exit code (128 + N when killed).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: e2e-exit-report <report file> <command> [argument...]\n");
    return 125;
  }
  pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    ::_exit(127);
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (!report) return 125;
  std::fprintf(report, "pid %d\n", static_cast<int>(child));
  std::fflush(report);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(report, "killed %d\n", WTERMSIG(status));
    std::fclose(report);
    return 128 + WTERMSIG(status);
  }
  std::fprintf(report, "exited %d\n", WEXITSTATUS(status));
  std::fclose(report);
  return WEXITSTATUS(status);
}
