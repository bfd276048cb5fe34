// The main window (window 0): its set-up, in a fixed order, and the main
// loop that hands the operator's commands to the procedures that carry them
// out, until the window is closed or "Выход" is chosen.
#pragma once

#include <functional>
#include <vector>

#include "app/application_state.h"
#include "link/link.h"
#include "toolkit/toolkit.h"

namespace app {

// Opens window 0, titled by the state's caption, with its menu, picture
// buttons, status bar and hex view, and shows the state's image erased. On
// failure it has shown its box and gives false.
bool SetUpMainWindow(ApplicationState& state);

struct Command {
  toolkit::EventKind kind;
  int source;
  std::function<void()> action;  // empty: the command ends the loop
};

// The commands of the main window: the open button and "Открыть", "Сохранить
// как", the start button, "Выход" and "Настройки", on the state and the link
// (whose image is the state's).
std::vector<Command> MainWindowCommands(ApplicationState& state, programmer_link::Link& link);

// The programmer dialog, and what it found of the chip shown: the bytes
// where a compare or a verify found the chip other than the image marked in
// the hex view (in place of the marks there were), until the next load or
// read gives the view a new text.
void RunProgrammerCommand(programmer_link::Link& link);

// The settings dialog, and its choice applied: the caption set, window 0
// retitled at once, then the file written, so the window shows the choice
// for this run even when the file cannot take it (it then keeps its old
// value, and nothing is shown).
void RunSettingsCommand(ApplicationState& state);

// Waits for events and applies every command whose kind and source match,
// in table order, until a close event or a command that ends the loop.
void RunMainLoop(const std::vector<Command>& commands);

}  // namespace app
