// The contract suite's emulator on Linux: programmer-emulator on a
// pseudo-terminal of its own, named COM33 for the termios ports, whose lock
// files go to the test program's own folder.
#include "tests/os/system_ports_setup.h"

#include <utility>

#include "os/linux/termios_serial_ports.h"
#include "tests/os/linux/pseudo_terminal.h"
#include "tests/support/emulator_process.h"

namespace ostest {
namespace {

class TermiosPortsSetup : public SystemPortsSetup {
 public:
  std::string EmulatorName() const override { return emulator_.TerminalPath().empty() ? "" : "COM33"; }
  std::string Why() const override { return "programmer-emulator did not start: " + emulator_.ToolPath(); }
  std::unique_ptr<os::SerialPorts> MakePorts(std::function<void(bool on)> dtrCall) override {
    const std::string path = emulator_.TerminalPath();
    return os::MakeTermiosSerialPorts(
        [path](const std::string& name) { return name == "COM33" ? path : std::string(); },
        {.lockFolder = porttest::TestLockFolder()},
        [dtrCall = std::move(dtrCall)](int, bool on) { dtrCall(on); });
  }

 private:
  testsupport::EmulatorProcess emulator_;
};

}  // namespace

std::unique_ptr<SystemPortsSetup> MakeSystemPortsSetup() { return std::make_unique<TermiosPortsSetup>(); }

}  // namespace ostest
