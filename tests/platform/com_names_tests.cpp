// The fixed table from COM names to Linux device files, its edges, and the
// names that have no device file.
#include <gtest/gtest.h>

#include "platform/com_names.h"

namespace {

TEST(ComNames, EachRangeMapsToItsDriverFamily) {
  struct Case {
    // Shown in the failure message, so a mismatch tells which entry broke.
    const char* name;
    const char* path;
  };
  // Both ends of each range of 32 names appear, where an off-by-one would show. The device number
  // restarts in each range: COM64 is 64 - 33 = 31.
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},      {"COM9", "/dev/ttyS8"},       {"COM10", "/dev/ttyS9"},
      {"COM32", "/dev/ttyS31"},    {"COM33", "/dev/ttyUSB0"},    {"COM64", "/dev/ttyUSB31"},
      {"COM65", "/dev/ttyACM0"},   {"COM96", "/dev/ttyACM31"},   {"COM97", "/dev/ttyAMA0"},
      {"COM128", "/dev/ttyAMA31"}, {"COM129", "/dev/rfcomm0"},   {"COM160", "/dev/rfcomm31"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ComNameToDevicePath(c.name), c.path) << c.name;
}

TEST(ComNames, OtherNamesHaveNoDeviceFile) {
  // COM161 lies just past the last range; the final entry exceeds a signed 64-bit integer, so an
  // overflowing number must not wrap into a range.
  for (const char* name : {"COM161", "COM200", "COM255", "COM256", "COM0", "COM01", "COM003", "com3",
                           "Com3", "COM3x", "COM-3", "COM 3", " COM3", "COM", "", "/dev/ttyS0",
                           "COM99999999999999999999"}) {
    EXPECT_EQ(platform::ComNameToDevicePath(name), "") << '"' << name << '"';
  }
}

}  // namespace
