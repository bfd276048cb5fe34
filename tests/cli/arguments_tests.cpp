// The command line's words: what each gives, and what is wrong usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/arguments.h"

namespace {

using cli::Command;
using Words = std::vector<std::string>;

// Runs tables of command lines through cli::ParseArguments, which gives back either the parsed
// arguments or an error text. Tables of accepted words assert that the arguments are there before
// reading them, and print the error if they are not. The table of refused words wants no arguments
// and some error text, without fixing its wording. cli::JsonAsked, cli::IsPortName and
// cli::IsDeviceFileName are also called directly, as each takes plain words or a name and needs no
// parse first. The tests share no state, so they can run in any order.
TEST(Arguments, EachCommandWithItsFileAndOptionsAnywhere) {
  const struct {
    Words words;
    Command command;
    std::string file;
    std::string port;
    bool quiet;
    bool first2048;
    // Rows that leave out this last value expect no JSON; only the last two rows set it.
    bool json = false;
  } cases[] = {
      {{"read", "out.bin"}, Command::Read, "out.bin", "", false, false},
      {{"--port", "COM33", "read", "-"}, Command::Read, "-", "COM33", false, false},
      {{"program", "--port=/dev/ttyUSB0", "a.bin", "-q"},
       Command::Program,
       "a.bin",
       "/dev/ttyUSB0",
       true,
       false},
      {{"compare", "--first-2048", "-"}, Command::Compare, "-", "", false, true},
      {{"--quiet", "blank"}, Command::Blank, "", "", true, false},
      {{"find", "--port", "COM255"}, Command::Find, "", "COM255", false, false},
      {{"read", "--", "--port"}, Command::Read, "--port", "", false, false},
      {{"blank", "--help"}, Command::Help, "", "", false, false},
      {{"--version"}, Command::Version, "", "", false, false},
      {{"compare", "x.bin", "--json"}, Command::Compare, "x.bin", "", false, false, true},
      {{"--json", "read", "out.bin"}, Command::Read, "out.bin", "", false, false, true},
  };
  for (const auto& c : cases) {
    // All rows fail on the same lines below, so the trace is what tells which words were being
    // parsed.
    SCOPED_TRACE(testing::PrintToString(c.words));
    cli::ParsedArguments parsed = cli::ParseArguments(c.words);
    // Has to be an ASSERT: the lines below dereference the arguments. A refused row therefore ends
    // the whole test, and the rows after it are not tried.
    ASSERT_TRUE(parsed.arguments) << parsed.error;
    EXPECT_EQ(parsed.arguments->command, c.command);
    EXPECT_EQ(parsed.arguments->file, c.file);
    EXPECT_EQ(parsed.arguments->portName, c.port);
    EXPECT_EQ(parsed.arguments->quiet, c.quiet);
    EXPECT_EQ(parsed.arguments->first2048, c.first2048);
    EXPECT_EQ(parsed.arguments->json, c.json);
    // Works from the raw words, apart from the parse, so the two answers are held together here
    // for each accepted row.
    EXPECT_EQ(cli::JsonAsked(c.words), c.json);
  }
}

TEST(Arguments, WrongUsageSaysWhy) {
  // Many rows sit one step from an accepted one. COM0 and COM256 lie just outside COM1 to COM255,
  // and 0xFFFFF801 is one above the largest offset accepted below. Others pair an option with a
  // command that does not take it, such as --offset with read, or leave out its value.
  const Words cases[] = {
      {},
      {"read"},
      {"blank", "extra"},
      {"read", "a", "b"},
      {"erase"},
      {"--port"},
      {"--port", "COM0", "blank"},
      {"--port", "COM256", "blank"},
      {"--port", "com33", "blank"},
      {"--port", "ttyUSB0", "blank"},
      {"--port=", "blank"},
      {"--first-2048", "read", "x"},
      {"--first-2048", "blank"},
      {"--loud", "blank"},
      {"read", ""},
      {"--json", "read", "-"},  // the image and the object would share the standard output
      {"--offset", "0x800", "read", "x"},
      {"--offset", "0x800", "--first-2048", "compare", "x"},
      {"--offset", "0x", "compare", "x"},
      {"--offset", "-1", "compare", "x"},
      {"--offset=12a", "compare", "x"},
      {"--offset", "0xFFFFF801", "compare", "x"},
      {"compare", "x", "--offset"},
      {"--format", "ihex", "compare", "x"},
      {"--format", "hex", "read", "x"},
      {"read", "x", "--format"},
      {"--repeat", "read", "x"},
      {"compare", "x", "--repeat"},
      {"blank", "--repeat"},
      {"find", "--repeat"},
      {"--repeat"},
      {"program", "--repeat", "-"},  // the standard input gives the answers
      {"program", "--repeat", "x", "--json"},
      {"program", "--repeat"},
  };
  for (const Words& words : cases) {
    SCOPED_TRACE(testing::PrintToString(words));
    cli::ParsedArguments parsed = cli::ParseArguments(words);
    // A refusal must not leave half-filled arguments behind for a caller to act on.
    EXPECT_FALSE(parsed.arguments);
    EXPECT_FALSE(parsed.error.empty());
  }
}

// Refused words still get their outcome as JSON when they ask for it.
TEST(Arguments, JsonIsAskedBeforeTheEndOfTheOptions) {
  // An unknown option ahead of --json must not stop the search for it.
  EXPECT_TRUE(cli::JsonAsked({"--bogus", "--json"}));
  // ParseArguments refuses these same words in WrongUsageSaysWhy, yet the answer here is still
  // yes.
  EXPECT_TRUE(cli::JsonAsked({"--json", "read", "-"}));
  // After "--" the word is a file name, not an option.
  EXPECT_FALSE(cli::JsonAsked({"read", "--", "--json"}));
  // The whole word has to match, not just its beginning.
  EXPECT_FALSE(cli::JsonAsked({"--jsonx", "blank"}));
}

// program --repeat, with the options a single program run takes.
TEST(Arguments, RepeatGoesWithProgramAndAFile) {
  const struct {
    Words words;
    bool repeat;
  } cases[] = {
      {{"program", "--repeat", "a.bin"}, true},
      {{"--repeat", "program", "a.bin"}, true},
      {{"program", "a.bin", "--repeat", "--log", "batch.csv", "--port", "COM33", "-q"}, true},
      {{"program", "--offset", "0x800", "--repeat", "rom.bin"}, true},
      {{"program", "--", "--repeat"}, false},  // a file of that name
      {{"program", "a.bin"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    cli::ParsedArguments parsed = cli::ParseArguments(c.words);
    ASSERT_TRUE(parsed.arguments) << parsed.error;
    EXPECT_EQ(parsed.arguments->command, Command::Program);
    // The row with "--" still parses as Program, so only this line tells the file named --repeat
    // from the option.
    EXPECT_EQ(parsed.arguments->repeat, c.repeat);
  }
}

TEST(Arguments, ReadWritesTheFormatAsked) {
  const struct {
    Words words;
    // Raw is expected both when asked for and when --format is absent.
    cli::OutputFormat format;
  } cases[] = {
      {{"read", "x"}, cli::OutputFormat::Raw},
      {{"read", "x", "--format", "raw"}, cli::OutputFormat::Raw},
      {{"--format=ihex", "read", "x"}, cli::OutputFormat::IntelHex},
      {{"read", "-", "--format", "srec"}, cli::OutputFormat::SRecords},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    cli::ParsedArguments parsed = cli::ParseArguments(c.words);
    ASSERT_TRUE(parsed.arguments) << parsed.error;
    EXPECT_EQ(parsed.arguments->format, c.format);
  }
}

TEST(Arguments, OffsetsAreDecimalOrHex) {
  const struct {
    Words words;
    // The largest row, 0xFFFFF800, plus 2048 is exactly 2^32, so a 2048-byte block there still
    // ends within 32-bit addresses; one more would run past them.
    std::uint32_t offset;
  } cases[] = {
      {{"--offset", "0x800", "program", "a"}, 0x800},
      {{"compare", "a", "--offset=2048"}, 2048},
      {{"compare", "a", "--offset", "0XfFfFf800"}, 0xFFFFF800},
      {{"compare", "a", "--offset", "0"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    cli::ParsedArguments parsed = cli::ParseArguments(c.words);
    ASSERT_TRUE(parsed.arguments) << parsed.error;
    EXPECT_EQ(parsed.arguments->offset, c.offset);
  }
}

TEST(Arguments, PortNamesAreComNamesOrDevicePaths) {
  for (const char* name : {"COM1", "COM33", "COM255", "/dev/ttyUSB0", "/dev/serial/by-id/x"})
    EXPECT_TRUE(cli::IsPortName(name)) << name;
  // COM01 shows that a leading zero is refused though its number is in range, and COM1x that
  // nothing may follow the digits.
  for (const char* name : {"", "COM", "COM0", "COM01", "COM1x", "COM256", "COM1000", "ttyS0", "dev/ttyS0"})
    EXPECT_FALSE(cli::IsPortName(name)) << name;
  // find prints a device file's COM name, and a COM name's device file.
  for (const char* name : {"/dev/ttyUSB0", "/dev/serial/by-id/x"})
    EXPECT_TRUE(cli::IsDeviceFileName(name)) << name;
  // Narrower than IsPortName: COM33 passes there but not here. A lone "/" names no file.
  for (const char* name : {"COM33", "/", "", "dev/ttyS0", "\\\\.\\COM33"})
    EXPECT_FALSE(cli::IsDeviceFileName(name)) << name;
}

}  // namespace
