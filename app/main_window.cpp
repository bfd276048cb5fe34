/*
 * Builds window 0 and turns toolkit events into the operator's commands. SetUpMainWindow has to
 * succeed before RunMainLoop starts, since the commands act on the window and hex view it creates.
 * MainWindowCommands pairs the object numbers given to the menu items and buttons with actions on
 * the shared state and link, and RunMainLoop looks each event up in that table.
 */
#include "app/main_window.h"

#include <cstddef>
#include <optional>
#include <string>

#include "dialogs/programmer_dialog.h"
#include "dialogs/settings_dialog.h"
#include "image/chip_image.h"
#include "image/hex_view.h"
#include "image/image_files.h"
#include "objects/objects.h"
#include "settings/settings.h"
#include "settings/title_caption.h"

namespace app {

// The arrays are declared without a length, so sizeof cannot be used here and each icon travels
// with its own size.
extern const unsigned char kOpenButtonIco[];
extern const std::size_t kOpenButtonIcoSize;
extern const unsigned char kStartButtonIco[];
extern const std::size_t kStartButtonIcoSize;
extern const unsigned char kZarmekIco[];
extern const std::size_t kZarmekIcoSize;

namespace {

using toolkit::EventKind;
using namespace objects;  // object numbers

constexpr int kInnerWidth = 725;
constexpr int kInnerHeight = 600;

// Gives false so that a failed set-up step can show its box and return in one statement.
bool Fail(const char* title, const char* text) {
  toolkit::Ui().MessageBox(title, text, toolkit::MbIconError);
  return false;
}

void CreateMenuItems() {
  auto& ui = toolkit::Ui();
  ui.MenuTitle("Файл");
  ui.MenuItem(kMenuOpen, "Открыть");
  ui.MenuItem(kMenuSaveAs, "Сохранить как");
  ui.MenuSeparator();
  ui.MenuItem(kMenuExit, "Выход");
  ui.MenuTitle("Программатор");
  ui.MenuItem(kMenuSettings, "Настройки");
}

// Each image is created before the button that refers to it by number. The buttons end at x = 610
// + 97 = 707, inside the inner width of 725.
void CreatePictureButtons() {
  auto& ui = toolkit::Ui();
  ui.CreateImageFromMemory(kOpenButtonImage, kOpenButtonIco, kOpenButtonIcoSize);
  ui.CreateImageFromMemory(kStartButtonImage, kStartButtonIco, kStartButtonIcoSize);
  ui.CreateImageButton(kOpenButton, 610, 80, 97, 30, kOpenButtonImage);
  ui.CreateImageButton(kStartButton, 610, 150, 97, 30, kStartButtonImage);
  ui.SetToolTip(kStartButton, "Начните работу с нажатия не этой кнопки.");
}

}  // namespace

bool SetUpMainWindow(ApplicationState& state) {
  auto& ui = toolkit::Ui();
  std::string title = settings::MainWindowTitle(state.titleCaption);
  ui.SetApplicationIcon(kZarmekIco, kZarmekIcoSize);  // the dialogs carry it too
  if (!ui.OpenWindow(kMainWindow, kInnerWidth, kInnerHeight, title))
    return Fail("Ошибка", "Не удалось открыть главное окно программы.");
  if (!ui.CreateMenu(kMainMenu, kMainWindow)) return Fail("DROMIK", "Error    ");
  CreateMenuItems();
  CreatePictureButtons();
  if (!ui.CreateStatusBar(kStatusBar, kMainWindow)) return Fail("ZARMEK", "Error    ");
  ui.AddStatusField(kInnerWidth);
  image::CreateHexView();
  // Assigned in place: the link and its host were built on this same object and go on seeing it.
  state.image = image::ErasedImage();
  image::RenderHexView(state.image);
  return true;
}

void RunSettingsCommand(ApplicationState& state) {
  std::optional<std::string> choice = dialogs::RunSettingsDialog();
  // Without a choice the caption, the title and the settings file all stay as they were.
  if (!choice) return;
  state.titleCaption = *choice;
  toolkit::Ui().SetWindowTitle(kMainWindow, settings::MainWindowTitle(state.titleCaption));
  settings::SaveSettings(state.titleCaption);
}

void RunProgrammerCommand(programmer_link::Link& link) {
  const dialogs::ProgrammerDialogResult result = dialogs::RunProgrammerDialog(link);
  if (result.differing) image::MarkBytes(*result.differing);
}

// The actions hold references to the state and the link, so both must outlive the returned table.
std::vector<Command> MainWindowCommands(ApplicationState& state, programmer_link::Link& link) {
  auto open = [&state] { image::OpenImageFile(state.image); };
  return {
      {EventKind::Gadget, kOpenButton, open},
      {EventKind::Gadget, kStartButton, [&link] { RunProgrammerCommand(link); }},
      {EventKind::Menu, kMenuOpen, open},
      {EventKind::Menu, kMenuSaveAs, [&state] { image::SaveImageFileAs(state.image); }},
      {EventKind::Menu, kMenuExit, nullptr},
      {EventKind::Menu, kMenuSettings, [&state] { RunSettingsCommand(state); }},
  };
}

void RunMainLoop(const std::vector<Command>& commands) {
  for (;;) {
    toolkit::Event event = toolkit::Ui().WaitEvent();
    // A close event ends the loop whatever its source, but matching commands still run first.
    bool ends = event.kind == EventKind::Close;
    for (const Command& command : commands) {
      if (command.kind != event.kind || command.source != event.source) continue;
      if (command.action) {
        command.action();
      } else {
        // For "Выход", kind Menu and source kMenuExit match a row whose action is empty, so ends
        // becomes true and the loop returns once the remaining rows are compared.
        ends = true;
      }
    }
    if (ends) return;
  }
}

}  // namespace app
