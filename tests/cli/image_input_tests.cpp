// Which files give an image: exactly 2048 bytes, or more with --first-2048;
// an empty, a shorter or an unreadable file is refused with its reason.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cli/image_input.h"
#include "os/termination.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return bytes;
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ImageInput, FilesByLength) {
  testsupport::TempWorkingDir dir;
  const struct {
    std::size_t length;
    bool first2048;
    bool taken;
    const char* reasonHas;
  } cases[] = {
      {2048, false, true, ""},           {2048, true, true, ""},
      {2049, false, false, "2049 байт"}, {100000, true, true, ""},
      {2047, false, false, "2047 байт"}, {2047, true, false, "2047 байт"},
      {1, false, false, "1 байт"},       {0, false, false, "Он пустой"},
      {0, true, false, "Он пустой"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.first2048 ? " --first-2048" : ""));
    const std::string path = dir.File("image.bin");
    Write(path, Counting(c.length));
    cli::ImageInput input = cli::ReadImageInput(path, c.first2048);
    EXPECT_EQ(input.taken, c.taken);
    EXPECT_NE(input.reason.find(c.reasonHas), std::string::npos) << input.reason;
    if (c.taken) {
      const auto expected = Counting(2048);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), input.bytes.begin()));
      EXPECT_TRUE(input.reason.empty());
    }
  }
}

// --offset picks 2048 bytes of a larger raw file, or of records; a text file
// is told by its content whatever its name, and a bad record refuses it.
TEST(ImageInput, PartsOfLargerImagesAndRecords) {
  testsupport::TempWorkingDir dir;
  const auto rom = Counting(16384);
  Write(dir.File("rom.bin"), rom);
  // Two bytes at 0x800, as Intel HEX in a file named as raw bytes are.
  const std::string hex = ":020800000A1BD1\n:00000001FF\n";
  Write(dir.File("part.bin"), std::vector<std::uint8_t>(hex.begin(), hex.end()));
  const struct {
    const char* file;
    cli::ImagePart part;
    bool taken;
    std::size_t from;  // where in rom.bin the image starts, when taken from it
    const char* reasonHas;
  } cases[] = {
      {"rom.bin", {0x800, true, "0x800"}, true, 0x800, ""},
      {"rom.bin", {16384 - 2048, true, "14336"}, true, 16384 - 2048, ""},
      {"rom.bin",
       {16384 - 2047, true, "14337"},
       false,
       0,
       "16384 байт: части в 2048 байт с --offset 14337 в нём нет"},
      {"rom.bin", {}, false, 0, "16384"},
      {"part.bin",
       {},
       false,
       0,
       "строка 1: данные по адресу 0x0800 не входят в 2048 байт микросхемы (часть образа выбирает --offset)"},
      {"part.bin", {0x800, true, "0x800"}, true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.part.text);
    cli::ImageInput input = cli::ReadImageInput(dir.File(c.file), false, c.part);
    EXPECT_EQ(input.taken, c.taken);
    EXPECT_NE(input.reason.find(c.reasonHas), std::string::npos) << input.reason;
    if (!c.taken) continue;
    if (std::string(c.file) == "rom.bin") {
      EXPECT_TRUE(std::equal(rom.begin() + c.from, rom.begin() + c.from + 2048, input.bytes.begin()));
    } else {
      EXPECT_EQ(input.bytes[0], 0x0A);
      EXPECT_EQ(input.bytes[1], 0x1B);
      EXPECT_EQ(std::count(input.bytes.begin(), input.bytes.end(), 0xFF), 2046);
    }
  }
}

TEST(ImageInput, WhatIsNoReadableFileIsRefused) {
  testsupport::TempWorkingDir dir;
  for (const std::string& path : {dir.File("missing.bin"), dir.Path().string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    cli::ImageInput input = cli::ReadImageInput(path, true);
    EXPECT_FALSE(input.taken);
    EXPECT_EQ(input.reason, "Не удалось прочитать файл.");
  }
}

#ifndef _WIN32
// Waiting for the standard input (a pipe whose writer keeps it open), the
// command line is told to end: the wait ends there, and the image that the
// writer sends afterwards is not taken. A child of the test reads, with its
// handlers installed; the signal goes before the bytes.
TEST(ImageInput, ATerminationSignalEndsTheWaitForTheStandardInput) {
  int input[2];
  int ready[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes: 0 ended by the signal, 1 the image taken, 2 refused otherwise.
    ::dup2(input[0], STDIN_FILENO);
    ::close(input[0]);
    ::close(input[1]);
    ::close(ready[0]);
    os::InstallTerminationHandlers();
    [[maybe_unused]] ssize_t put = ::write(ready[1], "r", 1);
    const cli::ImageInput taken = cli::ReadImageInput("-", false);
    if (taken.taken) ::_exit(1);
    ::_exit(os::PendingTermination() == SIGTERM ? 0 : 2);
  }
  ::close(input[0]);
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  const std::vector<std::uint8_t> image = Counting(2048);
  // The child may have ended already: its end of the pipe then refuses the bytes.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] ssize_t put = ::write(input[1], image.data(), image.size());
  ::signal(SIGPIPE, previous);
  ::close(input[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the reader ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: the wait outlasted the signal and took the image; 2: refused otherwise";
}
#endif

}  // namespace
