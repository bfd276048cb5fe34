#include "dialogs/programmer_dialog.h"

#include <cstdio>
#include <string>

#include "dialogs/modal_window.h"
#include "dialogs/toolkit_link_host.h"
#include "image/chip_image.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "operations/differences.h"
#include "operations/operations.h"
#include "os/termination.h"
#include "toolkit/toolkit.h"

namespace dialogs {
namespace {

using toolkit::EventKind;
using namespace objects;  // object numbers

constexpr int kOperationButtons[] = {kProgramButton, kReadButton, kCompareButton, kBlankCheckButton};

// Which operation each button runs.
struct ButtonOperation {
  int button;
  operations::OperationKind kind;
};
constexpr ButtonOperation kButtonOperations[] = {
    {kProgramButton, operations::OperationKind::Program},
    {kReadButton, operations::OperationKind::Read},
    {kCompareButton, operations::OperationKind::Compare},
    {kBlankCheckButton, operations::OperationKind::BlankCheck},
};

// The step log is the list gadget: line n is its item at position n.
class ListStepLog : public operations::StepLog {
 public:
  void AddLine(int line, const std::string& text) override { toolkit::Ui().AddItem(kStepLog, line, text); }
  void WriteOverLine(int line, const std::string& text) override {
    toolkit::Ui().SetItemText(kStepLog, line, text);
  }
  // What protects the port less than usual goes to standard error as well,
  // at once, where a terminal or the journal keeps it.
  void AddNotice(int line, const std::string& text) override {
    AddLine(line, text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
};

void EnterBusyState(programmer_link::Link& link) {
  auto& ui = toolkit::Ui();
  // While the main window is active, Alt+F4 gives an event nothing handles.
  ui.AddShortcut(kMainWindow, toolkit::Key::AltF4, kBusyAltF4Event);
  for (int button : kOperationButtons) ui.DisableGadget(button, true);
  ui.StartTimer(kDialogWindow, kNoProgressTimer, programmer_link::kNoProgressTimerPeriodMs,
                [&link] { link.NoProgressTick(); });
  ui.ClearItems(kStepLog);
}

void LeaveBusyState() {
  auto& ui = toolkit::Ui();
  ui.KillTimer(kDialogWindow, kNoProgressTimer);
  for (int button : kOperationButtons) ui.DisableGadget(button, false);
  ui.RemoveShortcuts(kMainWindow);
}

// The lines that say why no programmer was found go to standard error as
// well, where a terminal or the journal keeps them after the dialog is gone.
void TellWhyNotFoundOnStandardError(const programmer_link::Link& link) {
  std::fprintf(stderr, "%s\n", operations::kNotFound);
  for (const std::string& text : operations::WhyNotFound(link.SearchOutcomes()))
    std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// What an operation that ended so tells of the bytes where the chip and the
// image differ: a read that took the image leaves nothing to show (the old
// marks went with the old text); a compare or a verify that judged the chip
// gives its differences, all of them; anything else changes nothing.
void NoteDifferences(const operations::OperationEnd& end, const programmer_link::Link& link,
                     operations::OperationKind kind, ProgrammerDialogResult& result) {
  // A stage cut short by a stop tells nothing of the chip.
  if (!end.caught || !end.stage || os::PendingTermination()) return;
  const programmer_link::Status status = link.OperationStatus();
  if (kind == operations::OperationKind::Read) {
    if (status == objects::StatusOk) result.differing.reset();
    return;
  }
  if (end.stage->judgement != operations::Judgement::Equal) return;
  if (status == objects::StatusOk) {
    result.differing.emplace();
  } else if (status == objects::StatusMismatch && link.ChipRead()) {
    const operations::Differences differences = operations::FindDifferences(
        operations::Judgement::Equal, link.Image(), *link.ChipRead(), image::kChipSize);
    result.differing.emplace();
    for (const operations::ByteDifference& difference : differences.listed)
      result.differing->push_back(difference.address);
  }
}

void RunOperation(programmer_link::Link& link, operations::OperationKind kind,
                  ProgrammerDialogResult& result) {
  EnterBusyState(link);
  ListStepLog log;
  const operations::OperationEnd end = operations::RunOperation(operations::OperationOf(kind), link, log);
  if (!end.caught) TellWhyNotFoundOnStandardError(link);
  NoteDifferences(end, link, kind, result);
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

ProgrammerDialogResult RunProgrammerDialog(programmer_link::Link& link) {
  auto& ui = toolkit::Ui();
  ProgrammerDialogResult result;
  if (!OpenModalWindow(kProgrammerDialogWidth, kProgrammerDialogHeight, "ZARMEK")) return result;
  CreateGadgets();
  for (;;) {
    toolkit::Event event = ui.WaitEvent();
    if (event.kind == EventKind::Close) break;
    if (event.kind != EventKind::Gadget) continue;
    for (const ButtonOperation& entry : kButtonOperations)
      if (entry.button == event.source) RunOperation(link, entry.kind, result);
  }
  CloseModalWindow();
  return result;
}

}  // namespace dialogs
