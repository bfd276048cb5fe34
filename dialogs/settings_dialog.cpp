/*
 * Shows the settings window and runs its own event loop until a button or the close box ends it.
 * The file is only read here; the choice goes back to the caller.
 */
#include "dialogs/settings_dialog.h"

#include "dialogs/modal_window.h"
#include "objects/objects.h"
#include "settings/settings.h"
#include "settings/title_caption.h"
#include "toolkit/toolkit.h"

namespace dialogs {
namespace {

using toolkit::EventKind;
using namespace objects;  // object numbers

constexpr const char* kTitle = "ZARMEK-Настройки";
constexpr const char* kCheckBoxText = "Отображать надпись 'Сделано в деревне' в заголовке";

}  // namespace

std::optional<std::string> RunSettingsDialog() {
  auto& ui = toolkit::Ui();
  if (!OpenModalWindow(450, 300, kTitle)) return std::nullopt;
  ui.CreateCheckBox(kTaglineCheckBox, 20, 50, 400, 20, kCheckBoxText);
  ui.SetState(kTaglineCheckBox, settings::ShowsTagline(settings::LoadSettings()) ? 1 : 0);
  ui.CreateButton(kSaveButton, 50, 250, 100, 25, "Сохранить");
  ui.CreateButton(kCancelButton, 300, 250, 100, 25, "Отмена");
  // Stays empty unless Save is pressed, so the caller sees a cancel and a failed opening alike.
  std::optional<std::string> choice;
  for (;;) {
    toolkit::Event event = ui.WaitEvent();
    if (event.kind == EventKind::Close) break;
    // A click on the check box needs no handling, since its state is read when Save is pressed.
    if (event.kind != EventKind::Gadget) continue;
    if (event.source == kSaveButton) {
      choice = ui.State(kTaglineCheckBox) == 1 ? settings::kCaptionYes : settings::kCaptionNo;
      break;
    }
    if (event.source == kCancelButton) break;
  }
  CloseModalWindow();
  return choice;
}

}  // namespace dialogs
