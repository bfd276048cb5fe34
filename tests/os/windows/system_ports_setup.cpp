// The contract suite's emulator on Windows: the Linux build's
// programmer-emulator on a pseudo-terminal that the run's prefix maps to
// COM33 (run_with_emulator.sh), reached by the Win32 ports as the program
// has them, with the pending read as the input watch.
#include "tests/os/system_ports_setup.h"

#include <utility>

#include "os/windows/win32_serial_ports.h"

namespace ostest {
namespace {

class Win32PortsSetup : public SystemPortsSetup {
 public:
  // The runner gives no program a prefix without the emulator.
  std::string EmulatorName() const override { return "COM33"; }
  std::unique_ptr<os::SerialPorts> MakePorts(std::function<void(bool on)> dtrCall) override {
    return os::MakeWin32SerialPorts(
        os::ComNameToDevicePath, [dtrCall = std::move(dtrCall)](void*, bool on) { dtrCall(on); },
        os::InputWatch::PendingRead);
  }
};

}  // namespace

std::unique_ptr<SystemPortsSetup> MakeSystemPortsSetup() { return std::make_unique<Win32PortsSetup>(); }

}  // namespace ostest
