// The run's outcome as a word and as the JSON object --json writes: a word
// for every way an operation ends, the object's fields with nulls where
// nothing is known, and text that JSON must escape.
#include "cli/report.h"

#include <gtest/gtest.h>

#include "image/chip_image.h"
#include "operations/operations.h"

namespace {

using operations::OperationKind;
using operations::OperationOf;

TEST(Report, AWordForEveryWayAnOperationEnds) {
  const auto& program = OperationOf(OperationKind::Program).stages;
  const auto& compare = OperationOf(OperationKind::Compare).stages;
  const auto& blank = OperationOf(OperationKind::BlankCheck).stages;
  const auto& read = OperationOf(OperationKind::Read).stages;
  struct Case {
    operations::OperationEnd end;
    programmer_link::Status status;
    const char* word;
  } cases[] = {
      {{false, nullptr}, objects::StatusNoAnswer, "not-found"},
      {{true, &program[2]}, objects::StatusOk, "ok"},
      {{true, &program[0]}, objects::StatusMismatch, "needs-erase"},
      {{true, &program[1]}, objects::StatusMismatch, "refused"},
      {{true, &program[1]}, objects::StatusNoAnswer, "silent"},
      {{true, &program[2]}, objects::StatusMismatch, "differs"},
      {{true, &program[2]}, objects::StatusUnstable, "unstable"},
      {{true, &compare[0]}, objects::StatusMismatch, "differs"},
      {{true, &blank[0]}, objects::StatusMismatch, "differs"},
      {{true, &read[0]}, objects::StatusUnstable, "unstable"},
      {{true, &read[0]}, objects::StatusOk, "ok"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(cli::OutcomeWord(c.end, c.status), c.word)
        << (c.end.stage ? c.end.stage->started : "") << " " << c.status;
}

TEST(Report, TheObjectHasEveryFieldWithNullsWhereNothingIsKnown) {
  cli::Report usage{};
  usage.status = 64;
  usage.message = std::string("unknown option: --x");
  EXPECT_EQ(cli::ReportJson(usage),
            R"({"operation":null,"port":null,"device":null,"file":null,"outcome":"usage","status":64,)"
            R"("image":null,"chip":null,"differences":null,"message":"unknown option: --x"})");

  image::ChipBytes chip = image::ErasedImage();
  chip[0x7FF] = 0x7F;
  cli::Report blank;
  blank.operation = "blank";
  blank.port = "COM33";
  blank.device = "/dev/ttyUSB0";
  blank.outcome = "differs";
  blank.status = 1;
  blank.chip = cli::SumsOf(chip);
  blank.judgement = operations::Judgement::Erased;
  blank.differences =
      operations::FindDifferences(operations::Judgement::Erased, chip, chip, image::kChipSize);
  EXPECT_EQ(cli::ReportJson(blank),
            R"({"operation":"blank","port":"COM33","device":"/dev/ttyUSB0","file":null,"outcome":"differs",)"
            R"("status":1,"image":null,"chip":{"crc32":")" +
                blank.chip->crc32 + R"(","sha1":")" + blank.chip->sha1 +
                R"("},"differences":{"judgement":"erased","count":1,)"
                R"("bytes":[{"address":2047,"image":255,"chip":127,"bits":128}]},"message":null})");
}

// File names and messages are any bytes: quotes, backslashes and control
// characters are escaped, Russian text stays as it is, and a byte that is
// no part of UTF-8 becomes U+FFFD.
TEST(Report, TextIsEscapedForJson) {
  const struct {
    std::string file;
    std::string json;
  } cases[] = {
      {"plain.bin", R"("plain.bin")"},
      {"a \"b\" \\c", R"("a \"b\" \\c")"},
      {"tab\there\nline\x01", R"("tab\u0009here\u000aline\u0001")"},
      {"прошивка.bin", R"("прошивка.bin")"},
      {"\xff\xfe.bin", R"("\ufffd\ufffd.bin")"},
      {"\xd0", R"("\ufffd")"},                      // cut short
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // an overlong slash
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate
      {"\xf0\x9f\x94\xa5", "\"\xf0\x9f\x94\xa5\""},
  };
  for (const auto& c : cases) {
    cli::Report report;
    report.file = c.file;
    const std::string json = cli::ReportJson(report);
    const std::string field = "\"file\":" + c.json + ",";
    EXPECT_NE(json.find(field), std::string::npos) << json;
  }
}

}  // namespace
