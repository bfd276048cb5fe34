#include "dialogs/modal_window.h"

#include "platform/objects.h"
#include "platform/toolkit.h"

namespace dialogs {

bool OpenModalWindow(int innerWidth, int innerHeight, const std::string& title) {
  auto& ui = platform::Ui();
  if (!ui.OpenWindow(platform::kDialogWindow, innerWidth, innerHeight, title,
                     platform::kMainWindow)) {
    ui.MessageBox("Ошибка", "Повторите попытку еще раз.", platform::MbIconError);
    return false;
  }
  ui.EnableWindow(platform::kMainWindow, false);
  return true;
}

void CloseModalWindow() {
  auto& ui = platform::Ui();
  ui.EnableWindow(platform::kMainWindow, true);
  ui.CloseWindow(platform::kDialogWindow);
}

}  // namespace dialogs
