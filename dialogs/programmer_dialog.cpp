#include "dialogs/programmer_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/modal_window.h"
#include "dialogs/toolkit_link_host.h"
#include "link/discovery.h"
#include "link/link_host.h"
#include "link/serial_link.h"
#include "link/transactions.h"
#include "objects/objects.h"
#include "os/serial_ports.h"
#include "toolkit/toolkit.h"

namespace dialogs {
namespace {

using toolkit::EventKind;
using namespace objects;  // object numbers

constexpr int kOperationButtons[] = {kProgramButton, kReadButton, kCompareButton,
                                     kBlankCheckButton};

constexpr const char* kSearching = "Поиск программатора";
constexpr const char* kNotFound = "Программатор не найден";
constexpr const char* kCaught = "Программатор пойман";
constexpr const char* kNoAnswer = "Программатор не отвечает";
constexpr const char* kCorrupted = "Микросхема памяти испорчена";
constexpr const char* kDone = "Делов та!";
constexpr const char* kNoSerialPorts = "Последовательных портов нет";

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

// One stage of an operation: the line it adds when it starts, its
// transaction, and the text written over that line for each outcome
// (nullptr: the line stays as it was added).
struct Stage {
  const char* started;
  void (*transaction)();
  const char* ok;
  const char* noAnswer;
  const char* mismatch;
  const char* unstable;
};

struct Operation {
  int button;
  std::vector<Stage> stages;
  std::vector<const char*> closingLines;  // added after the last stage's success
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {kProgramButton,
       {
           {"Проверка микросхемы", programmer_link::CheckProgrammable, "Микросхема готова к программированию",
            kNoAnswer, "Требуется стереть микросхему памяти", kCorrupted},
           {"Старт программирования", programmer_link::ProgramChip, "Микросхема запрограммирована",
            kNoAnswer, "Ошибка программирования", nullptr},
           {"Проверка программирования", programmer_link::VerifyProgrammed, "Проверка прошла успешно",
            kNoAnswer, "Обнаружена ошибка", kCorrupted},
       },
       {"Микросхема запрограммирована!", kDone}},
      {kReadButton,
       {{"Чтение микросхемы", programmer_link::ReadChip, "Чтение завершено!", kNoAnswer, nullptr,
         kCorrupted}},
       {kDone}},
      {kCompareButton,
       {{"Сравнение данных", programmer_link::CompareChip, "Полное совпадение!", kNoAnswer,
         "Данные НЕ совпадают", kCorrupted}},
       {kDone}},
      {kBlankCheckButton,
       {{"Проверка на чистоту", programmer_link::BlankCheckChip, "Микросхема полностью стерта!", kNoAnswer,
         "Микросхема НЕ стерта", kCorrupted}},
       {kDone}},
  };
  return operations;
}

const char* Outcome(const Stage& stage, programmer_link::Status status) {
  switch (status) {
    case programmer_link::StatusOk: return stage.ok;
    case programmer_link::StatusNoAnswer: return stage.noAnswer;
    case programmer_link::StatusMismatch: return stage.mismatch;
    case programmer_link::StatusUnstable: return stage.unstable;
  }
  return nullptr;
}

void EnterBusyState() {
  auto& ui = toolkit::Ui();
  // While the main window is active, Alt+F4 gives an event nothing handles.
  ui.AddShortcut(kMainWindow, toolkit::Key::AltF4, kBusyAltF4Event);
  for (int button : kOperationButtons) ui.DisableGadget(button, true);
  ui.StartTimer(kDialogWindow, kNoProgressTimer, programmer_link::kNoProgressTimerPeriodMs,
                programmer_link::NoProgressTick);
  ui.ClearItems(kStepLog);
}

void LeaveBusyState() {
  auto& ui = toolkit::Ui();
  ui.KillTimer(kDialogWindow, kNoProgressTimer);
  for (int button : kOperationButtons) ui.DisableGadget(button, false);
  ui.RemoveShortcuts(kMainWindow);
}

// Every stage adds its line and writes its outcome over it; the first stage
// that does not end well ends the operation.
void RunStages(const Operation& operation) {
  auto& ui = toolkit::Ui();
  int line = 0;
  for (const Stage& stage : operation.stages) {
    ui.AddItem(kStepLog, ++line, stage.started);
    stage.transaction();
    programmer_link::Status status = programmer_link::OperationStatus();
    if (const char* outcome = Outcome(stage, status)) ui.SetItemText(kStepLog, line, outcome);
    if (status != programmer_link::StatusOk) return;
  }
  for (const char* closing : operation.closingLines) ui.AddItem(kStepLog, ++line, closing);
}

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
    case Failure::LockedByProcess:
      if (failure.pid == 0) return "заблокирован файлом блокировки без номера процесса";
      return "заблокирован файлом блокировки " + Holder(failure, "программы", "процесса");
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
    case Failure::None:
    case Failure::NoDevice: break;  // never told: the search leaves no outcome for them
  }
  return "не открывается";
}

// "COM33 (/dev/ttyUSB0): нет прав на открытие; ..."
std::string OutcomeLine(const programmer_link::PortOutcome& outcome) {
  using Kind = programmer_link::PortOutcome::Kind;
  std::string line = outcome.comName;
  if (!outcome.failure.devicePath.empty()) line += " (" + outcome.failure.devicePath + ")";
  line += ": ";
  switch (outcome.kind) {
    case Kind::Silent: return line + "не отвечает";
    case Kind::NotAProgrammer: return line + "ответил, но это не программатор";
    case Kind::NotOpened: break;
  }
  return line + NotOpenedReason(outcome.failure);
}

// Below "Программатор не найден": why each port that is there was passed
// over, or that there is none. The same lines go to standard error, where a
// terminal or the journal keeps them after the dialog is gone.
void TellWhyNotFound(int line) {
  std::vector<std::string> lines;
  for (const auto& outcome : programmer_link::LastSearchOutcomes()) lines.push_back(OutcomeLine(outcome));
  if (lines.empty()) lines.push_back(kNoSerialPorts);
  std::fprintf(stderr, "%s\n", kNotFound);
  for (const std::string& text : lines) {
    toolkit::Ui().AddItem(kStepLog, ++line, text);
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
}

void RunOperation(const Operation& operation) {
  auto& ui = toolkit::Ui();
  EnterBusyState();
  ui.AddItem(kStepLog, 0, kSearching);
  programmer_link::FindProgrammer();
  if (programmer_link::OperationStatus() != programmer_link::StatusOk) {
    ui.SetItemText(kStepLog, 0, kNotFound);
    TellWhyNotFound(0);
  } else {
    ui.SetItemText(kStepLog, 0, kCaught);
    RunStages(operation);
  }
  LeaveBusyState();
}

void CreateGadgets() {
  auto& ui = toolkit::Ui();
  ui.CreateList(kStepLog, 10, 10, 300, 200, toolkit::kListStyleClickToggles);
  ui.CreateButton(kProgramButton, 320, 10, 160, 40, "Программировать");
  ui.CreateButton(kReadButton, 320, 60, 160, 40, "Читать");
  ui.CreateButton(kCompareButton, 320, 110, 160, 40, "Сравнить с буфером");
  ui.CreateButton(kBlankCheckButton, 320, 160, 160, 40, "Проверка на чистоту");
  CreateProgressGadgets();
}

}  // namespace

void RunProgrammerDialog() {
  auto& ui = toolkit::Ui();
  if (!OpenModalWindow(kProgrammerDialogWidth, kProgrammerDialogHeight, "ZARMEK")) return;
  CreateGadgets();
  // While the dialog runs, the link's waits and displays are its own.
  ToolkitLinkHost host;
  programmer_link::ScopedLinkHost installed(host);
  for (;;) {
    toolkit::Event event = ui.WaitEvent();
    if (event.kind == EventKind::Close) break;
    if (event.kind != EventKind::Gadget) continue;
    for (const Operation& operation : Operations())
      if (operation.button == event.source) RunOperation(operation);
  }
  CloseModalWindow();
}

}  // namespace dialogs
