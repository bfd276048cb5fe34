#include "app/startup.h"
#include "os/file.h"
#include "os/serial_ports.h"
#include "os/system_serial_ports.h"
#include "os/termination.h"
#include "toolkit/toolkit.h"

int main() {
  os::OpenMissingStandardStreams();  // before the toolkit opens the display
  os::InstallTerminationHandlers();  // before the toolkit, which watches for them
  toolkit::Toolkit toolkit;
  const auto ports = os::MakeSystemSerialPorts();
  return app::RunApplication(app::EditorModulePath(), *ports);
}
