#include "dialogs/settings_dialog.h"

#include "dialogs/modal_window.h"
#include "objects/objects.h"
#include "toolkit/toolkit.h"
#include "settings/settings.h"
#include "settings/title_caption.h"

namespace dialogs {
namespace {

using toolkit::EventKind;
using namespace objects;  // object numbers

constexpr const char* kTitle = "ZARMEK-Настройки";
constexpr const char* kCheckBoxText = "Отображать надпись 'Сделано в деревне' в заголовке";

// Applies the box to the title at once, before the file is written, so the
// window shows the choice for this run even when the file cannot be; a
// file that cannot take the value keeps its old one, and nothing is shown.
void Save() {
  auto& ui = toolkit::Ui();
  settings::SetTitleCaption(ui.State(kTaglineCheckBox) == 1 ? settings::kCaptionYes : settings::kCaptionNo);
  ui.SetWindowTitle(kMainWindow, settings::MainWindowTitle(settings::TitleCaption()));
  settings::SaveSettings();
}

}  // namespace

void RunSettingsDialog() {
  auto& ui = toolkit::Ui();
  if (!OpenModalWindow(450, 300, kTitle)) return;
  ui.CreateCheckBox(kTaglineCheckBox, 20, 50, 400, 20, kCheckBoxText);
  settings::LoadSettings();
  ui.SetState(kTaglineCheckBox, settings::ShowsTagline(settings::TitleCaption()) ? 1 : 0);
  ui.CreateButton(kSaveButton, 50, 250, 100, 25, "Сохранить");
  ui.CreateButton(kCancelButton, 300, 250, 100, 25, "Отмена");
  for (;;) {
    toolkit::Event event = ui.WaitEvent();
    if (event.kind == EventKind::Close) break;
    if (event.kind != EventKind::Gadget) continue;
    if (event.source == kSaveButton) {
      Save();
      break;
    }
    if (event.source == kCancelButton) break;
  }
  CloseModalWindow();
}

}  // namespace dialogs
