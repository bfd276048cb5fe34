// The COM-name grammar every system, the command line and the search share:
// "COM" and a decimal number from 1 to 255 without leading zeros, exactly.
#include <gtest/gtest.h>

#include "os/com_name.h"

namespace {

TEST(ComName, TheNumberOfANameWrittenExactlySo) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {
      {"COM1", 1},     {"COM9", 9},    {"COM10", 10},     {"COM33", 33},      {"COM100", 100},
      {"COM255", 255}, {"COM0", 0},    {"COM256", 0},     {"COM01", 0},       {"COM003", 0},
      {"com3", 0},     {"Com3", 0},    {"COM3x", 0},      {"COM-3", 0},       {"COM+3", 0},
      {"COM 3", 0},    {" COM3", 0},   {"COM3 ", 0},      {"COM", 0},         {"", 0},
      {"LPT1", 0},     {"COM1000", 0}, {"/dev/ttyS0", 0}, {"\\\\.\\COM3", 0}, {"COM99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(os::ComNumber(c.name), c.number) << '"' << c.name << '"';
}

TEST(ComName, EveryNumberGivesTheNameThatGivesItBack) {
  for (int number = 1; number <= os::kHighestComNumber; ++number) {
    ASSERT_EQ(os::ComNumber(os::ComName(number)), number);
  }
  EXPECT_EQ(os::ComName(7), "COM7");
  EXPECT_EQ(os::ComName(255), "COM255");
}

}  // namespace
