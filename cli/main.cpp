// zarmek-cli: the programmer's operations from a command line (cli/cli.h).
#include "cli/cli.h"
#include "os/command_line.h"
#include "os/file.h"
#include "os/serial_ports.h"
#include "os/system_serial_ports.h"
#include "os/terminal.h"
#include "os/termination.h"

// Prepares the standard streams and signal handling before the ports are made, then hands both
// words and ports to RunCli, whose result becomes the exit status.
int main(int argc, char** argv) {
  os::OpenMissingStandardStreams();
  os::InstallTerminationHandlers();
  os::IgnoreBrokenPipes();
  os::UseBinaryStandardStreams();
  const auto ports = os::MakeSystemSerialPortsAlsoByPath();
  return cli::RunCli(os::CommandLineArguments(argc, argv), *ports);
}
