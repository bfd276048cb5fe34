/*
 * Pairs the opening and closing of window 1 with disabling and enabling the main window. After a
 * successful opening CloseModalWindow must be called, or the main window stays disabled.
 */
#include "dialogs/modal_window.h"

#include "objects/objects.h"
#include "toolkit/toolkit.h"

namespace dialogs {

bool OpenModalWindow(int innerWidth, int innerHeight, const std::string& title) {
  auto& ui = toolkit::Ui();
  if (!ui.OpenWindow(objects::kDialogWindow, innerWidth, innerHeight, title, objects::kMainWindow)) {
    ui.MessageBox("Ошибка", "Повторите попытку еще раз.", toolkit::MbIconError);
    return false;
  }
  ui.EnableWindow(objects::kMainWindow, false);
  return true;
}

void CloseModalWindow() {
  auto& ui = toolkit::Ui();
  // Enabled first, so it can become active when window 1 goes.
  ui.EnableWindow(objects::kMainWindow, true);
  ui.CloseWindow(objects::kDialogWindow);
}

}  // namespace dialogs
