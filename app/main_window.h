// The main window (window 0): its set-up, in a fixed order, and the main
// loop that hands the operator's commands to the procedures that carry them
// out, until the window is closed or "Выход" is chosen.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/toolkit.h"

namespace app {

// Opens window 0 with its menu, picture buttons, status bar and hex view,
// and shows the erased image. On failure it has shown its box and gives false.
bool SetUpMainWindow();

struct Command {
  toolkit::EventKind kind;
  int source;
  std::function<void()> action;  // empty: the command ends the loop
};

// The commands of the main window: the open button and "Открыть", "Сохранить
// как", the start button, "Выход" and "Настройки".
std::vector<Command> MainWindowCommands();

// Waits for events and applies every command whose kind and source match,
// in table order, until a close event or a command that ends the loop.
void RunMainLoop(const std::vector<Command>& commands);

}  // namespace app
