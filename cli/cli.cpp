#include "cli/cli.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/digests.h"
#include "cli/exit_codes.h"
#include "cli/image_input.h"
#include "image/chip_image.h"
#include "image/image_file_texts.h"
#include "link/link.h"
#include "objects/objects.h"
#include "operations/operations.h"
#include "os/file.h"
#include "os/port_names.h"
#include "os/serial_ports.h"
#include "os/terminal.h"
#include "os/termination.h"

#ifndef ZARMEK_VERSION
#define ZARMEK_VERSION "unknown"
#endif

namespace cli {
namespace {

using operations::OperationKind;

constexpr const char* kStoppedBySignal = "остановлено по сигналу ";

// Text goes as the stream shows it (a console's characters on Windows), an
// image's bytes as they are.
void WriteStandardError(const std::string& text) { os::WriteText(os::StandardStream::Error, text); }

bool WriteStandardOutput(const void* data, std::size_t count) {
  return std::fwrite(data, 1, count, stdout) == count && std::fflush(stdout) == 0;
}

bool PrintLine(const std::string& text) { return os::WriteText(os::StandardStream::Output, text + "\n"); }

std::string DigestLine(const image::ChipBytes& bytes) { return Crc32Hex(bytes) + " " + Sha1Hex(bytes); }

int StatusExitCode(programmer_link::Status status) {
  switch (status) {
    case objects::StatusOk: return kExitDone;
    case objects::StatusNoAnswer: return kExitNoProgrammer;
    case objects::StatusMismatch:
    case objects::StatusUnstable: return kExitChipNotAsAsked;
  }
  return kExitNoProgrammer;
}

// Where `read` puts the image: the standard output, or the file, opened
// before the port is touched so that a name that cannot be written costs
// no read. Its new contents take the file's place only at Close, once on
// the disk; without them (a read that failed, a signal) it is abandoned,
// and the file keeps what it held.
class ReadOutput {
 public:
  explicit ReadOutput(const std::string& path) : toStandardOutput_(path == "-") {
    if (!toStandardOutput_) file_ = os::File(path, os::File::Mode::Create);
  }
  ~ReadOutput() { file_.Abandon(); }
  ReadOutput(const ReadOutput&) = delete;
  ReadOutput& operator=(const ReadOutput&) = delete;

  bool IsReady() const { return toStandardOutput_ || file_.IsOpen(); }
  bool ToStandardOutput() const { return toStandardOutput_; }
  bool Write(const image::ChipBytes& bytes) {
    if (toStandardOutput_) return WriteStandardOutput(bytes.data(), bytes.size());
    const bool written = file_.Write(bytes.data(), bytes.size());
    return file_.CloseOrRemoveCreated() && written;
  }

 private:
  bool toStandardOutput_;
  os::File file_;
};

struct Run {
  const Arguments& arguments;
  Console& console;
  programmer_link::Link& link;
};

// The search alone: the programmer's COM name and device file.
int Find(Run& run) {
  operations::Search search{run.arguments.portName};
  const bool found = operations::RunSearch(run.link, run.console, search);
  run.console.Finish(!found);
  if (!found) return kExitNoProgrammer;
  const std::string& name = run.link.LastPortName();
  const bool byPath = IsDeviceFileName(name);
  std::string comName = byPath ? os::ComNameOf(name) : name;
  std::string path = byPath ? name : os::DevicePathOf(name);
  if (!PrintLine((comName.empty() ? "-" : comName) + " " + path)) return kExitOutputFile;
  return kExitDone;
}

int RunDeviceOperation(Run& run, OperationKind kind, ReadOutput* output) {
  const operations::Operation& operation = operations::OperationOf(kind);
  operations::RunOperation(operation, run.link, run.console, {run.arguments.portName});
  const programmer_link::Status status = run.link.OperationStatus();
  run.console.Finish(status != objects::StatusOk);
  if (os::PendingTermination()) return os::TerminationExitCode();
  const int code = StatusExitCode(status);
  if (kind == OperationKind::Read && status == objects::StatusOk) {
    const image::ChipBytes& chip = run.link.Image();
    if (!output->Write(chip)) {
      run.console.Error(std::string(image::kSaveFailedText) + ": " + run.arguments.file);
      return kExitOutputFile;
    }
    if (output->ToStandardOutput()) {
      run.console.Note(DigestLine(chip));
    } else if (!PrintLine(DigestLine(chip))) {
      return kExitOutputFile;
    }
  }
  // The compare ran to its end: the image it was compared with.
  if (kind == OperationKind::Compare && (status == objects::StatusOk || status == objects::StatusMismatch)) {
    if (!PrintLine(DigestLine(run.link.Image()))) return kExitOutputFile;
  }
  return code;
}

int RunCommand(const Arguments& arguments, os::SerialPorts& ports) {
  const bool terminal = os::IsTerminal(os::StandardStream::Error);
  Console console({WriteStandardError, terminal, arguments.quiet,
                   terminal && !arguments.quiet && os::UseEscapeSequences(os::StandardStream::Error),
                   [] { return os::TerminalColumns(os::StandardStream::Error); }});
  // The image a program or compare run takes from its file, or a read brings.
  image::ChipBytes chip = image::ErasedImage();
  programmer_link::Link link(ports, console, chip);
  console.Attach(link);
  Run run{arguments, console, link};

  std::optional<OperationKind> kind;
  switch (arguments.command) {
    case Command::Read: kind = OperationKind::Read; break;
    case Command::Program: kind = OperationKind::Program; break;
    case Command::Compare: kind = OperationKind::Compare; break;
    case Command::Blank: kind = OperationKind::BlankCheck; break;
    default: break;
  }
  if (!kind) return Find(run);

  // The files are settled before the port is touched.
  std::unique_ptr<ReadOutput> output;
  if (*kind == OperationKind::Program || *kind == OperationKind::Compare) {
    ImageInput input = ReadImageInput(arguments.file, arguments.first2048);
    // Told to end while it waited for the input: the signal is the reason.
    if (os::PendingTermination()) return os::TerminationExitCode();
    if (!input.taken) {
      console.Error(arguments.file + ": " + input.reason);
      return kExitInputFile;
    }
    chip = input.bytes;
  } else if (*kind == OperationKind::Read) {
    output = std::make_unique<ReadOutput>(arguments.file);
    if (!output->IsReady()) {
      console.Error(std::string(image::kSaveFailedText) + ": " + arguments.file);
      return kExitOutputFile;
    }
  }
  return RunDeviceOperation(run, *kind, output.get());
}

}  // namespace

int RunCli(const std::vector<std::string>& words, os::SerialPorts& ports) {
  ParsedArguments parsed = ParseArguments(words);
  if (!parsed.arguments) {
    WriteStandardError("zarmek-cli: " + parsed.error + "\nTry 'zarmek-cli --help'.\n");
    return kExitUsage;
  }
  const Arguments& arguments = *parsed.arguments;
  if (arguments.command == Command::Help) return PrintLine(UsageText()) ? kExitDone : kExitOutputFile;
  if (arguments.command == Command::Version)
    return PrintLine(std::string("zarmek-cli ") + ZARMEK_VERSION) ? kExitDone : kExitOutputFile;
  int code = RunCommand(arguments, ports);
  // The port gets its line back and its lock file goes, however it ended.
  ports.CloseAll();
  if (os::PendingTermination()) {
    if (!arguments.quiet)
      WriteStandardError("zarmek-cli: " + std::string(kStoppedBySignal) +
                         std::to_string(os::PendingTermination()) + "\n");
    return os::TerminationExitCode();
  }
  return code;
}

}  // namespace cli
