#include "cli/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/digests.h"
#include "cli/exit_codes.h"
#include "cli/image_input.h"
#include "cli/repeat.h"
#include "cli/report.h"
#include "cli/run_log.h"
#include "image/chip_image.h"
#include "image/image_file_texts.h"
#include "image/text_images.h"
#include "link/link.h"
#include "objects/objects.h"
#include "operations/operations.h"
#include "os/file.h"
#include "os/port_names.h"
#include "os/serial_ports.h"
#include "os/system_error.h"
#include "os/terminal.h"
#include "os/termination.h"

#ifndef ZARMEK_VERSION
#define ZARMEK_VERSION "unknown"
#endif

namespace cli {
namespace {

using operations::OperationKind;

constexpr const char* kStandardOutputFailed = "не удалось записать стандартный вывод";
constexpr const char* kSavedAllTheSame = "файл сохранён: ";
// Why a file cannot be saved, where the refusal is the file layer's own and
// the system gave no words.
constexpr const char* kNotRegularFile = "это не обычный файл";
constexpr const char* kReadOnlyByMode = "файл только для чтения";
constexpr const char* kRefusedLink = "ссылка другого пользователя или ссылка в никуда";

// The reason of a failed save, in the system's words where it gave some.
std::string SaveFailureReason(const os::FileFailure& failure) {
  using Kind = os::FileFailure::Kind;
  switch (failure.kind) {
    case Kind::NotRegularFile: return kNotRegularFile;
    case Kind::ReadOnlyByMode: return kReadOnlyByMode;
    case Kind::RefusedLink: return kRefusedLink;
    default: break;
  }
  return failure.error != 0 ? os::SystemErrorText(failure.error) : "";
}

// "Не удалось сохранить этот файл", with the file's name where it is given
// and the reason where there is one.
std::string SaveFailedText(const os::FileFailure& failure, const std::string& path = "") {
  const std::string reason = SaveFailureReason(failure);
  return std::string(image::kSaveFailedText) + (path.empty() ? "" : ": " + path) +
         (reason.empty() ? "" : ": " + reason);
}

// Text goes as the stream shows it (a console's characters on Windows), an
// image's bytes as they are.
void WriteStandardError(const std::string& text) { os::WriteText(os::StandardStream::Error, text); }

// The standard output, which remembers why it last refused what it was
// given, so that the run can say so.
class StandardOutput {
 public:
  // An image's bytes, as they are.
  bool Bytes(const void* data, std::size_t count) {
    errno = 0;
    return Done(std::fwrite(data, 1, count, stdout) == count && std::fflush(stdout) == 0);
  }
  bool Line(const std::string& text) {
    const std::string line = text + "\n";
    errno = 0;
    return Done(os::WriteText(os::StandardStream::Output, line));
  }
  // JSON is UTF-8 whatever the locale.
  bool Json(const Report& report) {
    const std::string line = ReportJson(report) + "\n";
    errno = 0;
    return Done(os::WriteUtf8Text(os::StandardStream::Output, line));
  }

  // What is said on standard error when it refused the program's lines:
  // that, why, and what was done all the same.
  std::string FailedText(const std::string& doneAllTheSame = "") const {
    std::string text = kStandardOutputFailed;
    if (error_ != 0) text += ": " + os::RuntimeErrorText(error_);
    if (!doneAllTheSame.empty()) text += "; " + doneAllTheSame;
    return text;
  }

 private:
  // Called with errno as the write left it (0 before it).
  bool Done(bool written) {
    if (!written) error_ = errno;
    return written;
  }

  int error_ = 0;
};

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
  ReadOutput(const std::string& path, StandardOutput& standardOutput)
      : toStandardOutput_(path == "-"), standardOutput_(standardOutput) {
    if (!toStandardOutput_) file_ = os::File(path, os::File::Mode::Create);
  }
  ~ReadOutput() { file_.Abandon(); }
  ReadOutput(const ReadOutput&) = delete;
  ReadOutput& operator=(const ReadOutput&) = delete;

  bool IsReady() const { return toStandardOutput_ || file_.IsOpen(); }
  bool ToStandardOutput() const { return toStandardOutput_; }
  bool Write(const void* data, std::size_t count) {
    if (toStandardOutput_) return standardOutput_.Bytes(data, count);
    const bool written = file_.Write(data, count);
    return file_.CloseOrRemoveCreated() && written;
  }
  // Why the file could not be written.
  os::FileFailure Failure() const { return file_.Failure(); }

 private:
  bool toStandardOutput_;
  StandardOutput& standardOutput_;
  os::File file_;
};

// The step log of chip after chip: each chip's operation numbers its
// lines from 0, and they go on after the chips' before, as one log.
class ChipLog : public operations::StepLog {
 public:
  explicit ChipLog(operations::StepLog& log) : log_(log) {}
  // The next operation's lines come after every line so far.
  void NextOperation() { first_ = added_; }
  void AddLine(int line, const std::string& text) override {
    added_ = std::max(added_, first_ + line + 1);
    log_.AddLine(first_ + line, text);
  }
  void WriteOverLine(int line, const std::string& text) override { log_.WriteOverLine(first_ + line, text); }
  void AddNotice(int line, const std::string& text) override {
    added_ = std::max(added_, first_ + line + 1);
    log_.AddNotice(first_ + line, text);
  }

 private:
  operations::StepLog& log_;
  int first_ = 0;
  int added_ = 0;
};

struct Run {
  const Arguments& arguments;
  Console& console;
  programmer_link::Link& link;
  Report& report;
  StandardOutput& standardOutput;
  ChipLog& log;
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
  return run.arguments.json || run.standardOutput.Line(text);
}

// The standard output refused a result line: the run is one whose output
// could not be written, and says so, with what it did all the same (a
// read's file holds the chip).
int StandardOutputFailed(Run& run, const std::string& doneAllTheSame = "") {
  const std::string text = run.standardOutput.FailedText(doneAllTheSame);
  run.console.Error(text);
  run.report.outcome = "output";
  run.report.message = text;
  return kExitOutputFile;
}

// The search alone: the programmer's COM name and device file.
int Find(Run& run) {
  operations::Search search{run.arguments.portName};
  const bool found = operations::RunSearch(run.link, run.log, search);
  run.console.Finish(!found);
  if (!found) {
    run.report.outcome = "not-found";
    return kExitNoProgrammer;
  }
  NotePort(run);
  run.report.outcome = "ok";
  if (!PrintResultLine(run, run.report.port.value_or("-") + " " + *run.report.device))
    return StandardOutputFailed(run);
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
      operations::RunOperation(operation, run.link, run.log, {run.arguments.portName});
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
    if (run.arguments.format == OutputFormat::IntelHex) records = image::IntelHexText(chip);
    if (run.arguments.format == OutputFormat::SRecords) records = image::SRecordText(chip);
    const bool written = records.empty() ? output->Write(chip.data(), chip.size())
                                         : output->Write(records.data(), records.size());
    if (!written && output->ToStandardOutput()) return StandardOutputFailed(run);
    if (!written) {
      run.console.Error(SaveFailedText(output->Failure(), run.arguments.file));
      run.report.outcome = "output";
      run.report.message = SaveFailedText(output->Failure());
      return kExitOutputFile;
    }
    if (output->ToStandardOutput()) {
      run.console.Note(DigestLine(SumsOf(chip)));
    } else if (!PrintResultLine(run, DigestLine(SumsOf(chip)))) {
      return StandardOutputFailed(run, kSavedAllTheSame + run.arguments.file);
    }
  }
  // The chip as last read, told apart from the file's image.
  if ((kind == OperationKind::Compare || kind == OperationKind::Program) && run.report.chip) {
    if (!PrintResultLine(run, DigestLine(*run.report.chip) + " chip") ||
        !PrintResultLine(run, DigestLine(*run.report.image) + " file"))
      return StandardOutputFailed(run);
  }
  return code;
}

// Appends the run's line to the --log file; a run that was done fails on
// it, any other keeps its own status. `written`: whether the line is there
// (or none was asked for).
int LogRun(const Arguments& arguments, Report& report, int code, bool* written = nullptr) {
  os::FileFailure failure;
  const bool logged = arguments.logFile.empty() ||
                      AppendRunLog(arguments.logFile, RunLogLine(report, std::time(nullptr)), &failure);
  if (written) *written = logged;
  if (logged) return code;
  WriteStandardError("zarmek-cli: " + SaveFailedText(failure, arguments.logFile) + "\n");
  if (code != kExitDone) return code;
  report.status = kExitOutputFile;
  report.outcome = "output";
  report.message = SaveFailedText(failure);
  return kExitOutputFile;
}

// program --repeat: the image taken, chip after chip with it, each with
// the step log, the sums and the log line of a single programming run.
int ProgramChipAfterChip(Run& run, const AnswerLines::Read& read) {
  const Report start = run.report;
  const bool answersTyped = os::IsTerminal(os::StandardStream::Input);
  // The typed answer's echo ends the prompt's line where both are on the terminal.
  const bool echoEndsPrompt = answersTyped && os::IsTerminal(os::StandardStream::Error);
  AnswerLines lines(read);
  ChipAfterChip batch;
  batch.programChip = [&](int number) {
    if (!run.arguments.quiet) WriteStandardError(ChipHeading(number) + "\n");
    run.report = start;
    run.link.SetChipRead(std::nullopt);
    // The clock counts from this chip on, not from before the wait for the answer.
    run.console.Attach(run.link);
    run.log.NextOperation();
    int code = RunDeviceOperation(run, OperationKind::Program, nullptr);
    if (os::PendingTermination()) {
      code = os::TerminationExitCode();
      run.report.outcome = "signal";
    }
    run.report.status = code;  // the log line carries it
    bool logged = true;
    run.report.status = LogRun(run.arguments, run.report, code, &logged);
    ChipResult result = ChipResultOf(run.report);
    result.recorded = logged && code != kExitOutputFile;
    return result;
  };
  batch.ask = [&] {
    // An Enter pressed while the chip was in work is no answer: the next
    // chip is not in the socket yet.
    os::DiscardTypedAhead();
    // Piped answers need no prompt under --quiet; typed ones always do.
    if (answersTyped || !run.arguments.quiet)
      WriteStandardError(std::string(kNextChipPrompt) + (echoEndsPrompt ? " " : "\n"));
  };
  batch.answer = [&] {
    std::optional<std::string> line = lines.Next();
    // Ctrl-D echoes no line end.
    if (!line && echoEndsPrompt) WriteStandardError("\n");
    return line;
  };
  batch.stopped = [] { return os::PendingTermination() != 0; };
  const std::vector<ChipResult> chips = RunChipAfterChip(batch);
  int code = WorstStatus(chips);
  bool summaryWritten = true;
  for (const std::string& line : SummaryLines(chips))
    summaryWritten = run.standardOutput.Line(line) && summaryWritten;
  if (summaryWritten) return code;
  run.console.Error(run.standardOutput.FailedText());
  return std::max(code, kExitOutputFile);
}

// `chipsLogged`: chip after chip began, and each chip wrote its own log line.
int RunCommand(const Arguments& arguments, os::SerialPorts& ports, Report& report,
               StandardOutput& standardOutput, const AnswerLines::Read& answers, bool& chipsLogged) {
  const bool terminal = os::IsTerminal(os::StandardStream::Error);
  Console console({WriteStandardError, terminal, arguments.quiet,
                   terminal && !arguments.quiet && os::UseEscapeSequences(os::StandardStream::Error),
                   [] { return os::TerminalColumns(os::StandardStream::Error); }, os::ShownText});
  // The image a program or compare run takes from its file, or a read brings.
  image::ChipBytes chip = image::ErasedImage();
  programmer_link::Link link(ports, console, chip);
  console.Attach(link);
  ChipLog log(console);
  Run run{arguments, console, link, report, standardOutput, log};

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
    output = std::make_unique<ReadOutput>(arguments.file, standardOutput);
    if (!output->IsReady()) {
      console.Error(SaveFailedText(output->Failure(), arguments.file));
      report.outcome = "output";
      report.message = SaveFailedText(output->Failure());
      return kExitOutputFile;
    }
  }
  chipsLogged = arguments.repeat;
  if (arguments.repeat) return ProgramChipAfterChip(run, answers);
  return RunDeviceOperation(run, *kind, output.get());
}

}  // namespace

int RunCli(const std::vector<std::string>& words, os::SerialPorts& ports, const AnswerLines::Read& answers) {
  ParsedArguments parsed = ParseArguments(words);
  Report report;
  StandardOutput standardOutput;
  if (!parsed.arguments) {
    WriteStandardError("zarmek-cli: " + parsed.error + "\nTry 'zarmek-cli --help'.\n");
    if (!JsonAsked(words)) return kExitUsage;
    report.status = kExitUsage;
    report.message = parsed.error;
    return standardOutput.Json(report) ? kExitUsage : kExitOutputFile;
  }
  const Arguments& arguments = *parsed.arguments;
  if (arguments.command == Command::Help || arguments.command == Command::Version) {
    const std::string text =
        arguments.command == Command::Help ? UsageText() : std::string("zarmek-cli ") + ZARMEK_VERSION;
    if (standardOutput.Line(text)) return kExitDone;
    WriteStandardError("zarmek-cli: " + standardOutput.FailedText() + "\n");
    return kExitOutputFile;
  }
  report.operation = CommandName(arguments.command);
  if (!arguments.file.empty()) report.file = arguments.file;
  bool chipsLogged = false;
  int code = RunCommand(arguments, ports, report, standardOutput, answers, chipsLogged);
  // The port gets its line back and its lock file goes, however it ended.
  ports.CloseAll();
  if (os::PendingTermination()) {
    if (!arguments.quiet) WriteStandardError("zarmek-cli: " + os::PendingTerminationWords() + "\n");
    code = os::TerminationExitCode();
    report.outcome = "signal";
  }
  report.status = code;
  if (!chipsLogged) code = LogRun(arguments, report, code);
  if (!arguments.json || standardOutput.Json(report)) return code;
  const bool saved = arguments.command == Command::Read && arguments.file != "-" && report.outcome == "ok";
  WriteStandardError(
      "zarmek-cli: " + standardOutput.FailedText(saved ? kSavedAllTheSame + arguments.file : "") + "\n");
  return kExitOutputFile;
}

}  // namespace cli
