// The command line of zarmek-cli:
//   zarmek-cli [--port NAME] [--quiet] [--json] read FILE | program FILE | compare FILE | blank | find
//   zarmek-cli [--port NAME] [--quiet] program --repeat FILE (chip after chip)
//   zarmek-cli --help | --version
// Options may stand anywhere; "--" ends them; "-" as FILE is the standard
// input (program, compare) or output (read).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class OutputFormat { Raw, IntelHex, SRecords };

enum class Command { Read, Program, Compare, Blank, Find, Help, Version };

struct Arguments {
  Command command = Command::Help;
  std::string file;      // read, program, compare
  std::string portName;  // "": search COM255 down to COM1
  bool quiet = false;
  bool first2048 = false;  // program, compare: a longer file gives its first 2048 bytes
  bool json = false;       // the outcome as one JSON object on standard output
  // program, compare: the image's 2048 bytes from this address on
  std::optional<std::uint32_t> offset;
  std::string offsetText;                   // as given
  OutputFormat format = OutputFormat::Raw;  // read: how FILE holds the chip
  std::string logFile;                      // "": no batch log
  // program: chip after chip with the one image, each next one when the
  // standard input says so
  bool repeat = false;
};

struct ParsedArguments {
  std::optional<Arguments> arguments;
  std::string error;  // why not, when arguments is empty
};

// The words after the program's name.
ParsedArguments ParseArguments(const std::vector<std::string>& words);

// The word that names the command ("read"); "" for --help and --version.
const char* CommandName(Command command);

// Whether the words ask for --json, so that even words that are refused get
// their outcome as JSON.
bool JsonAsked(const std::vector<std::string>& words);

// A port name as --port takes it: COMn (as the search names ports) or a
// device file's path (/dev/... on Linux, \\.\... on Windows).
bool IsPortName(const std::string& name);
// Whether a port name is a device file's path rather than a COM name.
bool IsDeviceFileName(const std::string& name);

// What --help prints, with this system's name for a device file.
std::string UsageText();

}  // namespace cli
