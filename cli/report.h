// What one run of zarmek-cli found, as --json writes it on standard output:
// one JSON object on one line, with the operation, the port, the outcome as
// a word, the exit status, the sums of the image and of the chip, and every
// address where the chip is not as judged. The manual page gives the schema.
#pragma once

#include <optional>
#include <string>

#include "image/chip_image.h"
#include "link/link.h"
#include "operations/differences.h"
#include "operations/operations.h"

namespace cli {

struct Sums {
  std::string crc32;  // 8 lower-case hex digits
  std::string sha1;   // 40
};
Sums SumsOf(const image::ChipBytes& bytes);

struct Report {
  std::string operation;              // the command's word; "" when the words gave none
  std::optional<std::string> port;    // the programmer's COM name, once found
  std::optional<std::string> device;  // its device file
  std::optional<std::string> file;    // FILE as given
  std::string outcome = "usage";      // ok, differs, needs-erase, unstable, refused, not-found, silent,
                                      // usage, input, output, signal
  int status = 0;                     // the exit status
  std::optional<Sums> image;          // the image taken from FILE
  std::optional<Sums> chip;           // the chip as the last dump read it
  operations::Judgement judgement = operations::Judgement::None;
  std::optional<operations::Differences> differences;  // all of them, when a dump was judged
  std::optional<std::string> message;                  // why, for usage, input and output
};

// The word for how a device operation ended (the link's OperationStatus
// after it).
const char* OutcomeWord(const operations::OperationEnd& end, programmer_link::Status status);

std::string ReportJson(const Report& report);

}  // namespace cli
