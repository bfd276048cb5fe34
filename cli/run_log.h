// The batch log of --log FILE: one line per run appended, comma-separated
// as a spreadsheet reads it (a header line first in a new file): the time
// in UTC (ISO 8601), the operation, the port, the file, the outcome word,
// the exit status and the image's and the chip's sums.
#pragma once

#include <ctime>
#include <string>

#include "cli/report.h"
#include "os/file.h"

namespace cli {

inline constexpr const char* kRunLogHeader =
    "time,operation,port,file,outcome,status,image_crc32,image_sha1,chip_crc32,chip_sha1";

// The line of one run, without its end; `when` is the time it ended.
std::string RunLogLine(const Report& report, std::time_t when);

// Appends the line to the file, which keeps its old lines whatever happens
// (it takes its new contents whole, as a save does); false when it cannot,
// with why in *failure where one is given.
bool AppendRunLog(const std::string& path, const std::string& line, os::FileFailure* failure = nullptr);

}  // namespace cli
