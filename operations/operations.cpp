#include "operations/operations.h"

#include <algorithm>

#include "os/termination.h"

namespace operations {
namespace {

using programmer_link::Link;

// Runs every stage until the first that does not end well.
void RunStages(const Operation& operation, Link& link, StepLog& log) {
  int line = 0;
  for (const Stage& stage : operation.stages) {
    // A process told to end starts no further transaction.
    if (os::PendingTermination()) {
      link.SetOperationStatus(objects::StatusNoAnswer);
      return;
    }
    log.AddLine(++line, stage.started);
    (link.*stage.transaction)();
    const programmer_link::Status status = link.OperationStatus();
    if (const char* outcome = Outcome(stage, status)) log.WriteOverLine(line, outcome);
    if (status != objects::StatusOk) return;
  }
  for (const char* closing : operation.closingLines) log.AddLine(++line, closing);
}

}  // namespace

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {OperationKind::Program,
       {
           {"Проверка микросхемы", &Link::CheckProgrammable, "Микросхема готова к программированию",
            kNoAnswer, "Требуется стереть микросхему памяти", kCorrupted},
           {"Старт программирования", &Link::ProgramChip, "Микросхема запрограммирована", kNoAnswer,
            "Ошибка программирования", nullptr},
           {"Проверка программирования", &Link::VerifyProgrammed, "Проверка прошла успешно", kNoAnswer,
            "Обнаружена ошибка", kCorrupted},
       },
       {"Микросхема запрограммирована!", kDone}},
      {OperationKind::Read,
       {{"Чтение микросхемы", &Link::ReadChip, "Чтение завершено!", kNoAnswer, nullptr, kCorrupted}},
       {kDone}},
      {OperationKind::Compare,
       {{"Сравнение данных", &Link::CompareChip, "Полное совпадение!", kNoAnswer, "Данные НЕ совпадают",
         kCorrupted}},
       {kDone}},
      {OperationKind::BlankCheck,
       {{"Проверка на чистоту", &Link::BlankCheckChip, "Микросхема полностью стерта!", kNoAnswer,
         "Микросхема НЕ стерта", kCorrupted}},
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

bool RunSearch(Link& link, StepLog& log, const Search& search) {
  log.AddLine(0, kSearching);
  if (search.portName.empty()) {
    link.FindProgrammer();
  } else {
    link.FindProgrammerAt(search.portName);
  }
  const bool caught = link.OperationStatus() == objects::StatusOk;
  log.WriteOverLine(0, caught ? kCaught : kNotFound);
  return caught;
}

void RunOperation(const Operation& operation, Link& link, StepLog& log, const Search& search) {
  if (RunSearch(link, log, search)) RunStages(operation, link, log);
}

}  // namespace operations
