#include "cli/run_log.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "os/file.h"

namespace cli {
namespace {

// A log this large is no longer appended to.
constexpr std::size_t kLogLimit = 64 << 20;

// A field as CSV has it: quoted when it holds a comma, a quote or a line end.
std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string IsoTime(std::time_t when) {
  char text[32] = {};
  if (const std::tm* utc = std::gmtime(&when)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
  return text;
}

}  // namespace

std::string RunLogLine(const Report& report, std::time_t when) {
  const std::string fields[] = {
      IsoTime(when),
      report.operation,
      report.port.value_or(report.device.value_or("")),
      report.file.value_or(""),
      report.outcome,
      std::to_string(report.status),
      report.image ? report.image->crc32 : "",
      report.image ? report.image->sha1 : "",
      report.chip ? report.chip->crc32 : "",
      report.chip ? report.chip->sha1 : "",
  };
  std::string line = Field(fields[0]);
  for (std::size_t i = 1; i < std::size(fields); ++i) line += "," + Field(fields[i]);
  return line;
}

bool AppendRunLog(const std::string& path, const std::string& line, os::FileFailure* failure) {
  const auto failed = [failure](const os::File& file) {
    if (failure) *failure = file.Failure();
    return false;
  };
  // A file there that can be read keeps its lines or is left alone.
  if (os::File(path, os::File::Mode::Read).IsOpen()) {
    os::File existing(path, os::File::Mode::ReadWrite);
    std::vector<std::uint8_t> bytes;
    if (!existing.IsOpen() || !existing.ReadAll(&bytes, kLogLimit)) return failed(existing);
    // A last line without its end gets one before the new line.
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.push_back('\n');
    if (existing.Rewrite(bytes.data(), bytes.size()) && existing.Close()) return true;
    return failed(existing);
  }
  os::File created(path, os::File::Mode::Create);
  const std::string text = std::string(kRunLogHeader) + "\n" + line + "\n";
  const bool written = created.Write(text.data(), text.size());
  if (created.CloseOrRemoveCreated() && written) return true;
  return failed(created);
}

}  // namespace cli
