/*
 * Turns the command line's words into checked Arguments or a one-line refusal, and builds the help
 * text. ParseArguments first walks the words, collecting options and setting the others aside as
 * positional. Then it matches the first positional word against a table of commands and tests
 * whether the options given go with that command. It stops at the first fault, so the caller gets
 * either settings that passed these tests or one reason. No file or port is opened here. The
 * port-name tests also serve the code that reports which port was used.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "cli/repeat.h"
#include "os/com_name.h"
#include "os/port_names.h"
#include "os/serial_ports.h"
#include "os/terminal.h"
#include "os/termination.h"

namespace cli {
namespace {

struct CommandWord {
  const char* word;
  Command command;
  // Fixes how many positional words the command must have, its own word included: two with a FILE,
  // one without.
  bool takesFile;
};

// Read both ways: ParseArguments goes from word to command, CommandName from command to word. Each
// word and each command must stand here once, since the first keeps the last match and the second
// returns the first.
constexpr CommandWord kCommands[] = {
    {"read", Command::Read, true},       {"program", Command::Program, true},
    {"compare", Command::Compare, true}, {"blank", Command::Blank, false},
    {"find", Command::Find, false},
};

struct FormatWord {
  const char* word;
  OutputFormat format;
};

// The refusals in ParseArguments and the help text spell these words out by hand, so a new format
// must be added there too. It also needs its own branch in RunDeviceOperation, which otherwise
// writes the raw bytes.
constexpr FormatWord kFormats[] = {
    {"raw", OutputFormat::Raw},
    {"ihex", OutputFormat::IntelHex},
    {"srec", OutputFormat::SRecords},
};

// Callers tell a refusal by the empty arguments, not by the text. RunCli puts the program's name
// before the text and a hint at --help after it, so the text carries neither.
ParsedArguments Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// Decimal, or hexadecimal after 0x; the chip's 2048 bytes must fit below 4 GiB.
std::optional<std::uint32_t> Offset(const std::string& text) {
  // The size test leaves a bare "0x" to the decimal path, where the x is no digit and the text is
  // refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // Ten digits at most keep the sum far inside 64 bits, as even ten hex digits stay below 2^40, so
  // the loop needs no overflow test. Leading zeros count towards the ten.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    // Must come before the sum: -1 added to the unsigned value would wrap. Signs and spaces end
    // here too.
    if (digit < 0) return std::nullopt;
    // For "0x800" the value goes 8, 128, 2048.
    value = value * (hex ? 16 : 10) + digit;
  }
  // The highest offset taken is 0xFFFFF800, whose 2048 bytes end exactly at 0xFFFFFFFF; 0xFFFFF801
  // is refused.
  if (value > 0xFFFFFFFFu - 2047) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// The names in braces are placeholders that UsageText fills in, and each must stay in the text
// exactly once. Options, limits and exit statuses are written out by hand, so a change to them in
// the code has to be made here as well.
const char* const kUsageTemplate =
    R"(Usage: zarmek-cli [--port NAME] [--quiet] [--json] COMMAND
       zarmek-cli [--port NAME] [--quiet] program --repeat FILE
       zarmek-cli --help | --version

Drives the serial-port programmer of 2 KB EPROMs (К573РФ5, К573РФ2, М2716)
as the window program zarmek does, without a window.

Commands:
  read FILE       read the chip (twice, and both copies must agree) into FILE,
                  exactly 2048 bytes; FILE keeps what it held unless the read
                  succeeds and the new contents are safely on disk
  program FILE    check that the chip can take FILE's image, program it, verify
  program --repeat FILE
                  the same, chip after chip with FILE's image (read once):
                  the first chip at once, then before each next one the
                  prompt "{prompt}"
                  on standard error, answered by a line of standard input:
                  an empty line (Enter) goes on, q stops, and so does the
                  input's end; at the end a line per chip ("Микросхема 2:
                  differs, CRC32 ...", with its first address at fault) and
                  "Запрограммировано: 2 из 3" on standard output
  compare FILE    compare the chip with FILE's image
  blank           check that the chip is erased
  find            search for the programmer and print its COM name and device
                  file on standard output ("-" for a device without a COM name)
FILE "-" is the standard input (program, compare) or output (read). An input
is raw bytes, or Intel HEX or Motorola S-records, told by its content; a bad
record is refused with its line number.

Options:
  --port NAME     the programmer's port, a COM name (COM33) or a device file
                  ({device}); without it every run searches COM255 down
                  to COM1, passing over ports that other programs hold
  --first-2048    program, compare: a file longer than 2048 bytes gives its
                  first 2048 (without it such a file is refused)
  --format F      read: FILE holds the chip as raw bytes (raw, the default),
                  Intel HEX (ihex) or Motorola S-records (srec)
  --offset N      program, compare: the image's 2048 bytes from address N on
                  (decimal, or hex after 0x), the part of a larger raw file
                  or of records that go past 2 KB
  --json          write the outcome as one JSON object on standard output
                  (not with read -): the operation, the port, the outcome
                  word, the exit status, the image's and the chip's sums and
                  every address where the chip is not as judged
  --log FILE      append one line for the run to FILE, comma-separated (a
                  header line first in a new file): time (UTC), operation,
                  port, file, outcome word, status, the image's and the
                  chip's CRC32 and SHA-1; with --repeat one line per chip
  --repeat        program: chip after chip (not with FILE "-", whose place
                  the answers take, nor with --json)
  --quiet, -q     print only errors
  --help, -h      this text
  --version       the version

The step log's lines go to standard error, one a line (with a progress bar
when standard error is {terminal}); where the chip is not as judged, the
count of the bytes at fault and the first of them follow the outcome's line.
After a read the chip's CRC32 and SHA-1 go to standard output as one line,
"CRC32 SHA-1" in hex (to standard error when the image itself goes to
standard output). After a compare or a programming run that read the chip
to its end, two lines: "CRC32 SHA-1 chip", the chip as read (after
programming: as verified), then "CRC32 SHA-1 file", FILE's image.

Exit status:
  0    done, and the chip is as asked: read and verified, programmed and
       verified, equal, erased; find: the programmer was found
  1    the device answered and the chip is not as asked: it differs, is not
       erased, needs erasing, read unstable, or programming was refused
  2    no programmer found, or it stopped answering
  64   wrong usage
  66   the input file cannot be read or is not an image (exactly 2048 bytes,
       more with --first-2048 or --offset, or good records)
  74   an output cannot be written: the output file, the log (of a run that
       was done) or the standard output; standard error says which, and
       that FILE was saved all the same where it was
{termination}       ended so, it ends in order: the port has its line back and is free
       for other programs, and no output file is left
With --repeat the status is the worst chip's, from best to worst 0, 1, 2,
74 (a chip's sums or log line not written, which also ends the batch), then
a signal's, which ends the batch with the lines of the chips so far.
)";

std::string UsageText() {
  // The system's own words: its name for COM33's device file, for a
  // terminal, and what tells a process to end.
  std::string termination;
  // Two spaces on each side of a three-digit code put the words in the same column as the statuses
  // above. Each entry ends its own line, so the template's text after the placeholder starts on a
  // new one.
  for (const os::TerminationCause& cause : os::TerminationCauses())
    termination += "  " + std::to_string(cause.exitCode) + "  ended by " + cause.words + "\n";
  const std::pair<std::string, std::string> words[] = {
      {"{device}", os::DevicePathOf("COM33")},
      {"{terminal}", os::TerminalWord()},
      {"{termination}", termination},
      {"{prompt}", kNextChipPrompt},
  };
  std::string text = kUsageTemplate;
  // Replaces the first occurrence only. A placeholder that is gone from the template makes find
  // return npos, and replace then throws std::out_of_range.
  for (const auto& [placeholder, word] : words)
    text.replace(text.find(placeholder), placeholder.size(), word);
  return text;
}

// The prefix alone is no device file; something must follow it. NotePort relies on this test to
// choose which way to translate between COM name and device path.
bool IsDeviceFileName(const std::string& name) {
  const std::string prefix = os::kDeviceFilePrefix;
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

bool IsPortName(const std::string& name) {
  if (IsDeviceFileName(name)) return true;
  // ComNumber's 0 stands for "not a COM name".
  return os::ComNumber(name) != 0;
}

ParsedArguments ParseArguments(const std::vector<std::string>& words) {
  Arguments arguments;
  std::vector<std::string> positional;
  bool optionsEnd = false;
  bool help = false, version = false;
  bool formatGiven = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Tested first, so that after "--" even a word such as "--json" is positional. An empty word
    // is positional as well, which lets the empty FILE name be refused by its own message further
    // down.
    if (optionsEnd || word == "-" || word.empty() || word[0] != '-') {
      positional.push_back(word);
    } else if (word == "--") {
      optionsEnd = true;
    } else if (word == "--help" || word == "-h") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "--quiet" || word == "-q") {
      arguments.quiet = true;
    } else if (word == "--first-2048") {
      arguments.first2048 = true;
    } else if (word == "--json") {
      arguments.json = true;
    } else if (word == "--repeat") {
      arguments.repeat = true;
    } else if (word == "--log" || word.rfind("--log=", 0) == 0) {
      if (word == "--log") {
        if (i + 1 == words.size()) return Refuse("--log needs a FILE");
        // The next word is taken as the value whatever it looks like, even with a leading dash,
        // and the loop then passes over it. The other options with a value do the same; where one
        // is given twice, the last value stays.
        arguments.logFile = words[++i];
      } else {
        arguments.logFile = word.substr(6);
      }
      if (arguments.logFile.empty() || arguments.logFile == "-") return Refuse("--log needs a FILE");
    } else if (word == "--format" || word.rfind("--format=", 0) == 0) {
      std::string name;
      if (word == "--format") {
        if (i + 1 == words.size()) return Refuse("--format needs ihex, srec or raw");
        name = words[++i];
      } else {
        name = word.substr(9);
      }
      const auto known = std::find_if(std::begin(kFormats), std::end(kFormats),
                                      [&](const FormatWord& format) { return name == format.word; });
      if (known == std::end(kFormats)) return Refuse("not a format (ihex, srec or raw): " + name);
      arguments.format = known->format;
      // The format alone cannot show that the option was given, because "--format raw" equals the
      // default.
      formatGiven = true;
    } else if (word == "--offset" || word.rfind("--offset=", 0) == 0) {
      std::string text;
      if (word == "--offset") {
        if (i + 1 == words.size()) return Refuse("--offset needs a number");
        text = words[++i];
      } else {
        text = word.substr(9);
      }
      arguments.offset = Offset(text);
      // An offset of 0 still counts as given: the test is for an empty optional, not for the
      // number.
      if (!arguments.offset) return Refuse("not an offset (decimal, or hex after 0x): " + text);
      arguments.offsetText = text;
    } else if (word == "--port" || word.rfind("--port=", 0) == 0) {
      std::string name;
      if (word == "--port") {
        if (i + 1 == words.size()) return Refuse("--port needs a port name");
        name = words[++i];
      } else {
        name = word.substr(7);
      }
      if (!IsPortName(name)) return Refuse("not a port name (COM1..COM255 or a device file): " + name);
      arguments.portName = name;
    } else {
      return Refuse("unknown option: " + word);
    }
  }
  // Decided only after all words are walked, so "--help --bogus" is still refused, while a missing
  // command or options that do not go together are not looked at. Help wins over version.
  if (help || version) {
    arguments.command = help ? Command::Help : Command::Version;
    return {arguments, ""};
  }
  if (positional.empty()) return Refuse("no command");
  const CommandWord* found = nullptr;
  for (const CommandWord& command : kCommands)
    if (positional[0] == command.word) found = &command;
  if (!found) return Refuse("unknown command: " + positional[0]);
  arguments.command = found->command;
  const std::size_t wanted = found->takesFile ? 2 : 1;
  if (positional.size() < wanted) return Refuse(positional[0] + " needs a FILE");
  // Names the first word too many: for "blank a b" one word is wanted, so positional[1], "a", is
  // shown.
  if (positional.size() > wanted) return Refuse("too many arguments: " + positional[wanted]);
  if (found->takesFile) {
    arguments.file = positional[1];
    if (arguments.file.empty()) return Refuse("an empty FILE name");
  }
  const bool takesImage = found->command == Command::Program || found->command == Command::Compare;
  if (arguments.first2048 && !takesImage) return Refuse("--first-2048 goes with program and compare");
  if (arguments.offset && !takesImage) return Refuse("--offset goes with program and compare");
  // Tests the flag, not the value, so "blank --format raw" is refused too.
  if (formatGiven && found->command != Command::Read) return Refuse("--format goes with read");
  if (arguments.offset && arguments.first2048)
    return Refuse("--offset and --first-2048 pick different parts");
  // Both would be the standard output.
  if (arguments.json && found->command == Command::Read && arguments.file == "-")
    return Refuse("--json cannot go with read -, whose image is the standard output");
  if (arguments.repeat) {
    if (found->command != Command::Program) return Refuse("--repeat goes with program");
    // The answers for the next chip come from the standard input.
    if (arguments.file == "-") return Refuse("--repeat cannot go with program -: the standard input answers");
    // The batch writes its summary lines to standard output, where --json promises a single
    // object.
    if (arguments.json) return Refuse("--repeat cannot go with --json");
  }
  return {arguments, ""};
}

const char* CommandName(Command command) {
  // RunCli takes the operation's name in the report from here, so a changed word in the table also
  // changes what the report says.
  for (const CommandWord& word : kCommands)
    if (word.command == command) return word.word;
  return "";
}

// Looks at the raw words because a refused command line leaves no Arguments to ask. Past "--" the
// word would be a name: "read -- --json a" is refused for its extra word, and the answer here is
// false.
bool JsonAsked(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--json") return true;
  }
  return false;
}

}  // namespace cli
