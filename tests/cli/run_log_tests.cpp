// The batch log: a line a spreadsheet reads, fields quoted where CSV wants
// it and empty where nothing is known; appended after the old lines, with a
// header line first in a new file; refused where the path cannot be a file.
#include "cli/run_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RunLog, OneLineForARun) {
  cli::Report done;
  done.operation = "program";
  done.port = "COM33";
  done.file = "rom0.bin";
  done.outcome = "ok";
  done.status = 0;
  done.image = cli::Sums{"0000000a", "a1"};
  done.chip = cli::Sums{"0000000b", "b1"};
  cli::Report odd;
  odd.operation = "compare";
  odd.device = "/dev/pts/3";
  odd.file = "a,\"b\".bin";
  odd.outcome = "not-found";
  odd.status = 2;
  const struct {
    const cli::Report* report;
    std::string line;
  } cases[] = {
      {&done, "2026-12-25T19:30:05Z,program,COM33,rom0.bin,ok,0,0000000a,a1,0000000b,b1"},
      {&odd, "2026-12-25T19:30:05Z,compare,/dev/pts/3,\"a,\"\"b\"\".bin\",not-found,2,,,,"},
  };
  const std::time_t when = 1798227005;  // 2026-12-25 19:30:05 UTC
  for (const auto& c : cases) EXPECT_EQ(cli::RunLogLine(*c.report, when), c.line);
}

TEST(RunLog, LinesAreAppendedAfterAHeader) {
  testsupport::TempWorkingDir dir;
  const std::string path = dir.File("bench.csv");
  ASSERT_TRUE(cli::AppendRunLog(path, "one"));
  ASSERT_TRUE(cli::AppendRunLog(path, "two"));
  EXPECT_EQ(Contents(path), std::string(cli::kRunLogHeader) + "\none\ntwo\n");
  // A log whose last line has no end keeps it, ended.
  std::ofstream(dir.File("cut.csv"), std::ios::binary) << "header\nold";
  ASSERT_TRUE(cli::AppendRunLog(dir.File("cut.csv"), "new"));
  EXPECT_EQ(Contents(dir.File("cut.csv")), "header\nold\nnew\n");
  // A path through a regular file can be no file, for root too: said with
  // the system's reason.
  os::FileFailure failure;
  EXPECT_FALSE(cli::AppendRunLog(dir.File("bench.csv") + "/log.csv", "three", &failure));
  EXPECT_NE(failure.kind, os::FileFailure::Kind::None);
  EXPECT_NE(failure.error, 0);
  EXPECT_EQ(Contents(path), std::string(cli::kRunLogHeader) + "\none\ntwo\n");
}

}  // namespace
