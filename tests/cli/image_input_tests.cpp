// Which files give an image: exactly 2048 bytes, or more with --first-2048;
// an empty, a shorter or an unreadable file is refused with its reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/image_input.h"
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

TEST(ImageInput, WhatIsNoReadableFileIsRefused) {
  testsupport::TempWorkingDir dir;
  for (const std::string& path : {dir.File("missing.bin"), dir.Path().string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    cli::ImageInput input = cli::ReadImageInput(path, true);
    EXPECT_FALSE(input.taken);
    EXPECT_EQ(input.reason, "Не удалось прочитать файл.");
  }
}

}  // namespace
