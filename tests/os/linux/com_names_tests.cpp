// The fixed table from COM names to Linux device files, its edges, the
// names that have no device file, and the kernel's active console, which
// gets no name (against a fake sysfs tree).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/linux/com_names.h"
#include "os/port_names.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ComNames, EachRangeMapsToItsDriverFamily) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},      {"COM9", "/dev/ttyS8"},     {"COM10", "/dev/ttyS9"},
      {"COM32", "/dev/ttyS31"},    {"COM33", "/dev/ttyUSB0"},  {"COM64", "/dev/ttyUSB31"},
      {"COM65", "/dev/ttyACM0"},   {"COM96", "/dev/ttyACM31"}, {"COM97", "/dev/ttyAMA0"},
      {"COM128", "/dev/ttyAMA31"}, {"COM129", "/dev/rfcomm0"}, {"COM160", "/dev/rfcomm31"},
  };
  for (const Case& c : cases) EXPECT_EQ(os::ComNameToDevicePath(c.name), c.path) << c.name;
}

TEST(ComNames, OtherNamesHaveNoDeviceFile) {
  for (const char* name :
       {"COM161", "COM200", "COM255", "COM256", "COM0", "COM01", "COM003", "com3", "Com3", "COM3x", "COM-3",
        "COM 3", " COM3", "COM", "", "/dev/ttyS0", "COM99999999999999999999"}) {
    EXPECT_EQ(os::ComNameToDevicePath(name), "") << '"' << name << '"';
  }
}

// A sysfs tree of its own: class/tty/console/active, and a dev file
// ("major:minor") for the terminals that have one.
class FakeSysfs {
 public:
  void Active(const std::string& names) { Write("class/tty/console/active", names + "\n"); }
  void DeviceNumber(const std::string& terminal, const std::string& number) {
    Write("class/tty/" + terminal + "/dev", number + "\n");
  }
  std::string Root() const { return folder_.Path().string(); }
  // A link named like a terminal, to another device.
  std::string LinkNamed(const std::string& name, const std::string& target) {
    std::filesystem::create_symlink(target, folder_.Path() / name);
    return folder_.File(name);
  }

 private:
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::path path = folder_.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  testsupport::TempWorkingDir folder_;
};

// /dev/null is 1:3 and /dev/zero 1:5 on every Linux machine.
TEST(ActiveConsole, KnownByItsDeviceNumberOrElseByItsName) {
  struct Case {
    const char* what;
    const char* active;       // nullptr: no active file
    const char* ttyS0Number;  // nullptr: sysfs gives no number
    const char* device;       // "LINK": a link named ttyS0 to /dev/zero
    bool console;
  };
  const Case cases[] = {
      {"the console's device under another name", "tty0 ttyS0", "1:3", "/dev/null", true},
      {"another device under the console's name", "tty0 ttyS0", "1:3", "LINK", false},
      {"another device", "tty0 ttyS0", "1:3", "/dev/zero", false},
      {"the first of several names", "ttyS0 tty0", "1:3", "/dev/null", true},
      {"by name without a number", "ttyS0", nullptr, "LINK", true},
      {"an absent file by name", "tty0 ttyS0", "1:3", "/no/such/dir/ttyS0", true},
      {"another name without a number", "ttyS0", nullptr, "/dev/null", false},
      {"no console at all", nullptr, "1:3", "/dev/null", false},
      {"an empty active file", "", "1:3", "/dev/null", false},
  };
  for (const Case& c : cases) {
    FakeSysfs sysfs;
    if (c.active) sysfs.Active(c.active);
    if (c.ttyS0Number) sysfs.DeviceNumber("ttyS0", c.ttyS0Number);
    std::string device = std::string(c.device) == "LINK" ? sysfs.LinkNamed("ttyS0", "/dev/zero") : c.device;
    EXPECT_EQ(os::IsActiveConsole(device, sysfs.Root()), c.console) << c.what;
  }
}

// The search's names: the console's name is gone, every other stays.
TEST(ActiveConsole, GetsNoComName) {
  FakeSysfs sysfs;
  sysfs.Active("tty0 ttyUSB3");
  auto names = os::ComNamesWithoutConsole(sysfs.Root());
  EXPECT_EQ(names("COM36"), "");
  EXPECT_EQ(names("COM35"), "/dev/ttyUSB2");
  EXPECT_EQ(names("COM1"), "/dev/ttyS0");
  EXPECT_EQ(names("COM200"), "");

  FakeSysfs noConsole;
  EXPECT_EQ(os::ComNamesWithoutConsole(noConsole.Root())("COM36"), "/dev/ttyUSB3");
}

}  // namespace

namespace {

// Both ways: a device file's COM name is the name whose device it is.
TEST(ComNameOfDevice, EveryTableDeviceHasItsNameAndNothingElseHasOne) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/dev/ttyS0", "COM1"},
      {"/dev/ttyS31", "COM32"},
      {"/dev/ttyUSB0", "COM33"},
      {"/dev/ttyACM2", "COM67"},
      {"/dev/rfcomm31", "COM160"},
      {"/dev/ttyUSB32", ""},
      {"/dev/ttyS01", ""},
      {"/dev/ttyUSB", ""},
      {"/dev/pts/3", ""},
      {"/dev/ttyUSB0x", ""},
      {"ttyUSB0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(os::ComNameOf(c.path), c.name);
    if (*c.name) {
      EXPECT_EQ(os::DevicePathOf(c.name), c.path);
    }
  }
  EXPECT_EQ(os::DevicePathOf("/dev/pts/3"), "/dev/pts/3");
  EXPECT_EQ(os::DevicePathOf("COM200"), "");
}

}  // namespace
