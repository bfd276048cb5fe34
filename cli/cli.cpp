#include "cli/cli.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/digests.h"
#include "cli/exit_codes.h"
#include "cli/image_input.h"
#include "cli/report.h"
#include "cli/run_log.h"
#include "cli/text_images.h"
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

// Text goes as the stream shows it (a console's characters on Windows), an
// image's bytes as they are.
void WriteStandardError(const std::string& text) { os::WriteText(os::StandardStream::Error, text); }

bool WriteStandardOutput(const void* data, std::size_t count) {
  return std::fwrite(data, 1, count, stdout) == count && std::fflush(stdout) == 0;
}

bool PrintLine(const std::string& text) { return os::WriteText(os::StandardStream::Output, text + "\n"); }

std::string DigestLine(const Sums& sums) { return sums.crc32 + " " + sums.sha1; }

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
  bool Write(const void* data, std::size_t count) {
    if (toStandardOutput_) return WriteStandardOutput(data, count);
    const bool written = file_.Write(data, count);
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
  Report& report;
};

// The programmer's COM name and device file, from the name the search
// ended on.
void NotePort(Run& run) {
  const std::string& name = run.link.LastPortName();
  const bool byPath = IsDeviceFileName(name);
  std::string comName = byPath ? os::ComNameOf(name) : name;
  if (!comName.empty()) run.report.port = comName;
  run.report.device = byPath ? name : os::DevicePathOf(name);
}

// Standard output, unless it carries the JSON object.
bool PrintResultLine(const Run& run, const std::string& text) {
  return run.arguments.json || PrintLine(text);
}

// The search alone: the programmer's COM name and device file.
int Find(Run& run) {
  operations::Search search{run.arguments.portName};
  const bool found = operations::RunSearch(run.link, run.console, search);
  run.console.Finish(!found);
  if (!found) {
    run.report.outcome = "not-found";
    return kExitNoProgrammer;
  }
  NotePort(run);
  run.report.outcome = "ok";
  if (!PrintResultLine(run, run.report.port.value_or("-") + " " + *run.report.device)) return kExitOutputFile;
  return kExitDone;
}

// What the operation's end tells of the chip: its sums and, where its last
// stage judged it, every address at fault.
void NoteChip(Run& run, const operations::OperationEnd& end) {
  const auto& chip = run.link.ChipRead();
  if (!chip) return;
  run.report.chip = SumsOf(*chip);
  if (!end.stage || end.stage->judgement == operations::Judgement::None) return;
  run.report.judgement = end.stage->judgement;
  run.report.differences =
      operations::FindDifferences(end.stage->judgement, run.link.Image(), *chip, image::kChipSize);
}

int RunDeviceOperation(Run& run, OperationKind kind, ReadOutput* output) {
  const operations::Operation& operation = operations::OperationOf(kind);
  const operations::OperationEnd end =
      operations::RunOperation(operation, run.link, run.console, {run.arguments.portName});
  const programmer_link::Status status = run.link.OperationStatus();
  run.console.Finish(status != objects::StatusOk);
  if (end.caught) NotePort(run);
  run.report.outcome = OutcomeWord(end, status);
  NoteChip(run, end);
  if (os::PendingTermination()) return os::TerminationExitCode();
  const int code = StatusExitCode(status);
  if (kind == OperationKind::Read && status == objects::StatusOk) {
    const image::ChipBytes& chip = run.link.Image();
    std::string records;
    if (run.arguments.format == OutputFormat::IntelHex) records = IntelHexText(chip);
    if (run.arguments.format == OutputFormat::SRecords) records = SRecordText(chip);
    const bool written = records.empty() ? output->Write(chip.data(), chip.size())
                                         : output->Write(records.data(), records.size());
    if (!written) {
      run.console.Error(std::string(image::kSaveFailedText) + ": " + run.arguments.file);
      run.report.outcome = "output";
      run.report.message = image::kSaveFailedText;
      return kExitOutputFile;
    }
    if (output->ToStandardOutput()) {
      run.console.Note(DigestLine(SumsOf(chip)));
    } else if (!PrintResultLine(run, DigestLine(SumsOf(chip)))) {
      return kExitOutputFile;
    }
  }
  // The chip as last read, told apart from the file's image.
  if ((kind == OperationKind::Compare || kind == OperationKind::Program) && run.report.chip) {
    if (!PrintResultLine(run, DigestLine(*run.report.chip) + " chip") ||
        !PrintResultLine(run, DigestLine(*run.report.image) + " file"))
      return kExitOutputFile;
  }
  return code;
}

int RunCommand(const Arguments& arguments, os::SerialPorts& ports, Report& report) {
  const bool terminal = os::IsTerminal(os::StandardStream::Error);
  Console console({WriteStandardError, terminal, arguments.quiet,
                   terminal && !arguments.quiet && os::UseEscapeSequences(os::StandardStream::Error),
                   [] { return os::TerminalColumns(os::StandardStream::Error); }});
  // The image a program or compare run takes from its file, or a read brings.
  image::ChipBytes chip = image::ErasedImage();
  programmer_link::Link link(ports, console, chip);
  console.Attach(link);
  Run run{arguments, console, link, report};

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
    const ImagePart part{arguments.offset.value_or(0), arguments.offset.has_value(), arguments.offsetText};
    ImageInput input = ReadImageInput(arguments.file, arguments.first2048, part);
    // Told to end while it waited for the input: the signal is the reason.
    if (os::PendingTermination()) return os::TerminationExitCode();
    if (!input.taken) {
      console.Error(arguments.file + ": " + input.reason);
      report.outcome = "input";
      report.message = input.reason;
      return kExitInputFile;
    }
    chip = input.bytes;
    report.image = SumsOf(chip);
  } else if (*kind == OperationKind::Read) {
    output = std::make_unique<ReadOutput>(arguments.file);
    if (!output->IsReady()) {
      console.Error(std::string(image::kSaveFailedText) + ": " + arguments.file);
      report.outcome = "output";
      report.message = image::kSaveFailedText;
      return kExitOutputFile;
    }
  }
  return RunDeviceOperation(run, *kind, output.get());
}

}  // namespace

int RunCli(const std::vector<std::string>& words, os::SerialPorts& ports) {
  ParsedArguments parsed = ParseArguments(words);
  Report report;
  if (!parsed.arguments) {
    WriteStandardError("zarmek-cli: " + parsed.error + "\nTry 'zarmek-cli --help'.\n");
    if (!JsonAsked(words)) return kExitUsage;
    report.status = kExitUsage;
    report.message = parsed.error;
    return PrintLine(ReportJson(report)) ? kExitUsage : kExitOutputFile;
  }
  const Arguments& arguments = *parsed.arguments;
  if (arguments.command == Command::Help) return PrintLine(UsageText()) ? kExitDone : kExitOutputFile;
  if (arguments.command == Command::Version)
    return PrintLine(std::string("zarmek-cli ") + ZARMEK_VERSION) ? kExitDone : kExitOutputFile;
  report.operation = CommandName(arguments.command);
  if (!arguments.file.empty()) report.file = arguments.file;
  int code = RunCommand(arguments, ports, report);
  // The port gets its line back and its lock file goes, however it ended.
  ports.CloseAll();
  if (os::PendingTermination()) {
    if (!arguments.quiet) WriteStandardError("zarmek-cli: " + os::PendingTerminationWords() + "\n");
    code = os::TerminationExitCode();
    report.outcome = "signal";
  }
  report.status = code;
  if (!arguments.logFile.empty() &&
      !AppendRunLog(arguments.logFile, RunLogLine(report, std::time(nullptr)))) {
    WriteStandardError("zarmek-cli: " + std::string(image::kSaveFailedText) + ": " + arguments.logFile +
                       "\n");
    // A run that was done fails on its log; any other keeps its own status.
    if (code == kExitDone) {
      code = report.status = kExitOutputFile;
      report.outcome = "output";
      report.message = image::kSaveFailedText;
    }
  }
  if (!arguments.json) return code;
  return PrintLine(ReportJson(report)) ? code : kExitOutputFile;
}

}  // namespace cli
