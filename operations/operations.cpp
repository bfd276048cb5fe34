#include "operations/operations.h"

#include <algorithm>

#include "os/serial_ports.h"
#include "os/system_error.h"
#include "os/termination.h"

namespace operations {
namespace {

using programmer_link::Link;
using programmer_link::PortOutcome;

// What is known to free a port from a program that holds every new one.
struct KnownHolder {
  const char* processName;  // as the system names it
  const char* cure;
};
constexpr KnownHolder kKnownHolders[] = {
    {"ModemManager",
     "помогает правило udev с ENV{ID_MM_DEVICE_IGNORE}=\"1\" или удаление пакета modemmanager"},
    {"brltty", "помогает удаление пакета brltty (sudo apt remove brltty)"},
};

// "программой minicom (PID 1234)", or "процессом с PID 1234" when it has no name.
std::string Holder(const os::PortFailure& failure, const char* program, const char* process) {
  const std::string pid = std::to_string(failure.pid);
  if (failure.processName.empty()) return std::string(process) + " с PID " + pid;
  return std::string(program) + " " + failure.processName + " (PID " + pid + ")";
}

std::string NotOpenedReason(const os::PortFailure& failure) {
  using Failure = os::PortFailureKind;
  switch (failure.kind) {
    case Failure::PermissionDenied: return "нет прав на открытие; обычно помогает членство в группе dialout";
    case Failure::NotATerminal: return "это не последовательный порт";
    case Failure::HeldHere: return "уже занят этой программой";
    case Failure::HeldExclusively: return "занят другой программой";
    case Failure::SettingsRefused: return "не принял настройки линии 9600 8N1";
    case Failure::LockedByProcess: {
      std::string reason = failure.pid == 0
                               ? std::string("заблокирован файлом блокировки без номера процесса")
                               : "заблокирован файлом блокировки " + Holder(failure, "программы", "процесса");
      // The file to look at, or to remove once its program is known to be gone.
      if (!failure.lockFile.empty()) reason += " (" + failure.lockFile + ")";
      return reason;
    }
    case Failure::OpenInProcess: {
      std::string reason = "занят " + Holder(failure, "программой", "процессом");
      for (const KnownHolder& known : kKnownHolders) {
        if (failure.processName == known.processName) reason += std::string("; ") + known.cure;
      }
      return reason;
    }
    case Failure::SystemError:
      if (failure.error == 0) return "системная ошибка";
      return "системная ошибка: " + os::SystemErrorText(failure.error);
    // Only a port named on a command line tells it: the search leaves no
    // outcome for names without a device.
    case Failure::NoDevice: return "нет такого устройства";
    case Failure::ExclusiveFlagLeft:
      return "занят: на нём остался флаг исключительного доступа, но порт не держит ни одна программа";
    case Failure::HoldersUnseen: return "не узнать, не занят ли он другой программой: нет /proc";
    case Failure::None: break;
  }
  return "не открывается";
}

// "COM33 (/dev/ttyUSB0): "
std::string PortOfLine(const std::string& portName, const std::string& devicePath) {
  std::string line = portName;
  if (!devicePath.empty() && devicePath != portName) line += " (" + devicePath + ")";
  return line + ": ";
}

// "COM33 (/dev/ttyUSB0): нет прав на открытие; ..."
std::string OutcomeLine(const PortOutcome& outcome) {
  using Kind = PortOutcome::Kind;
  const std::string line = PortOfLine(outcome.comName, outcome.failure.devicePath);
  switch (outcome.kind) {
    case Kind::Silent: return line + "не отвечает";
    case Kind::NotAProgrammer: return line + "ответил, но это не программатор";
    case Kind::OutOfStep: return line + "отвечает не по протоколу";
    case Kind::NotOpened: break;
  }
  return line + NotOpenedReason(outcome.failure);
}

// The search, as RunSearch; gives the last line it added.
int SearchWithLog(Link& link, StepLog& log, const Search& search, bool* caught) {
  log.AddLine(0, kSearching);
  int line = 0;
  link.SetOpenedNotice([&](const std::string& portName, const os::PortFailure& opened) {
    log.AddNotice(++line, OpenedNotice(portName, opened));
  });
  struct NoticeEnd {
    Link& link;
    ~NoticeEnd() { link.SetOpenedNotice({}); }
  } noticeEnd{link};
  if (search.portName.empty()) {
    link.FindProgrammer();
  } else {
    link.FindProgrammerAt(search.portName);
  }
  *caught = link.OperationStatus() == objects::StatusOk;
  // Told to end, the search was cut short: "not found" and its outcomes
  // would tell of the ports what the stop did.
  if (!*caught && os::PendingTermination()) return line;
  log.WriteOverLine(0, *caught ? kCaught : kNotFound);
  if (!*caught) {
    for (const std::string& text : WhyNotFound(link.SearchOutcomes())) log.AddLine(++line, text);
  }
  return line;
}

// Runs every stage, after the search's last line, until the first that does
// not end well, and gives the last that ran.
const Stage* RunStages(const Operation& operation, Link& link, StepLog& log, int line) {
  const Stage* ran = nullptr;
  for (const Stage& stage : operation.stages) {
    // A process told to end starts no further transaction.
    if (os::PendingTermination()) {
      link.SetOperationStatus(objects::StatusNoAnswer);
      return ran;
    }
    ran = &stage;
    log.AddLine(++line, stage.started);
    (link.*stage.transaction)();
    const programmer_link::Status status = link.OperationStatus();
    // Cut short by a signal, the stage tells nothing of the device: its
    // line stays as it began, and the stop says itself first.
    if (status != objects::StatusOk && os::PendingTermination()) return ran;
    if (const char* outcome = Outcome(stage, status)) log.WriteOverLine(line, outcome);
    if (status == objects::StatusMismatch && link.ChipRead()) {
      const Differences differences =
          FindDifferences(stage.judgement, link.Image(), *link.ChipRead(), DifferencesInLog(stage.judgement));
      for (const std::string& text : DifferenceLines(stage.judgement, differences)) log.AddLine(++line, text);
    }
    if (status != objects::StatusOk) return ran;
  }
  for (const char* closing : operation.closingLines) log.AddLine(++line, closing);
  return ran;
}

}  // namespace

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {OperationKind::Program,
       {
           {"Проверка микросхемы", &Link::CheckProgrammable, "Микросхема готова к программированию",
            kNoAnswer, "Требуется стереть микросхему памяти", kCorrupted, Judgement::Programmable},
           {"Старт программирования", &Link::ProgramChip, "Микросхема запрограммирована", kNoAnswer,
            "Ошибка программирования", nullptr, Judgement::None},
           {"Проверка программирования", &Link::VerifyProgrammed, "Проверка прошла успешно", kNoAnswer,
            "Обнаружена ошибка", kCorrupted, Judgement::Equal},
       },
       {"Микросхема запрограммирована!", kDone}},
      {OperationKind::Read,
       {{"Чтение микросхемы", &Link::ReadChip, "Чтение завершено!", kNoAnswer, nullptr, kCorrupted,
         Judgement::None}},
       {kDone}},
      {OperationKind::Compare,
       {{"Сравнение данных", &Link::CompareChip, "Полное совпадение!", kNoAnswer, "Данные НЕ совпадают",
         kCorrupted, Judgement::Equal}},
       {kDone}},
      {OperationKind::BlankCheck,
       {{"Проверка на чистоту", &Link::BlankCheckChip, "Микросхема полностью стерта!", kNoAnswer,
         "Микросхема НЕ стерта", kCorrupted, Judgement::Erased}},
       {kDone}},
  };
  return operations;
}

const Operation& OperationOf(OperationKind kind) {
  const auto& all = Operations();
  return *std::find_if(all.begin(), all.end(), [&](const Operation& op) { return op.kind == kind; });
}

const char* Outcome(const Stage& stage, programmer_link::Status status) {
  switch (status) {
    case objects::StatusOk: return stage.ok;
    case objects::StatusNoAnswer: return stage.noAnswer;
    case objects::StatusMismatch: return stage.mismatch;
    case objects::StatusUnstable: return stage.unstable;
  }
  return nullptr;
}

std::vector<std::string> WhyNotFound(const std::vector<PortOutcome>& outcomes) {
  std::vector<std::string> lines;
  for (const PortOutcome& outcome : outcomes) lines.push_back(OutcomeLine(outcome));
  if (lines.empty()) lines.push_back(kNoSerialPorts);
  return lines;
}

std::string OpenedNotice(const std::string& portName, const os::PortFailure& opened) {
  std::string line = PortOfLine(portName, opened.devicePath);
  std::vector<std::string> parts;
  if (opened.withoutLock) {
    std::string part = "открыт без своего файла блокировки";
    if (!opened.lockFile.empty()) part += " (" + opened.lockFile + " не создать)";
    parts.push_back(part);
  }
  if (opened.unseenProcesses > 0)
    parts.push_back(
        "не видно, не держат ли его процессы вне этого пространства имён пользователей (процессов: " +
        std::to_string(opened.unseenProcesses) + ")");
  // The holders' own lock files, flock and exclusive flag are asked at every
  // open; ours keep out those that come later, our lock file only where we
  // have one.
  parts.push_back(opened.withoutLock
                      ? "от других программ порт защищают только flock и флаг исключительного доступа"
                      : "от других программ порт защищают только файлы блокировки, flock и флаг "
                        "исключительного доступа");
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? "; " : "") + parts[i];
  return line;
}

bool RunSearch(Link& link, StepLog& log, const Search& search) {
  bool caught = false;
  SearchWithLog(link, log, search, &caught);
  return caught;
}

OperationEnd RunOperation(const Operation& operation, Link& link, StepLog& log, const Search& search) {
  bool caught = false;
  const int line = SearchWithLog(link, log, search, &caught);
  if (!caught) return {};
  return {true, RunStages(operation, link, log, line)};
}

}  // namespace operations
