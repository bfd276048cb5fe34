#include "app/startup.h"

#include <filesystem>
#include <system_error>

#include "app/main_window.h"
#include "os/executable_path.h"
#include "toolkit/editor.h"
#include "os/serial_ports.h"
#include "os/termination.h"
#include "toolkit/toolkit.h"
#include "settings/settings.h"

namespace app {
namespace {

void CloseEverything() {
  os::Ports().CloseAll();
  toolkit::Ui().CloseAll();
}

}  // namespace

int RunApplication(const std::string& editorModulePath) {
  auto& ui = toolkit::Ui();
  auto editor = toolkit::LoadEditorModule(editorModulePath);
  if (!editor) {
    ui.MessageBox("Ошибка", kEditorMissingText, toolkit::MbIconError);
    CloseEverything();
    return 0;
  }
  ui.SetEditorFactory(std::move(editor));
  settings::LoadSettings();
  if (SetUpMainWindow()) RunMainLoop(MainWindowCommands());
  // Told to end, the loops have ended in order: the port gets its line back
  // and its lock file goes here, and the exit code tells the signal.
  CloseEverything();
  return os::PendingTermination() ? os::TerminationExitCode() : 0;
}

const char* const kInstalledModuleFolder = ZARMEK_INSTALLED_MODULE_FOLDER;

std::string FindEditorModule(const std::string& executableFolder) {
  std::filesystem::path folder(executableFolder);
  std::filesystem::path beside = folder / toolkit::kEditorModuleFileName;
  std::filesystem::path installed =
      folder / kInstalledModuleFolder / toolkit::kEditorModuleFileName;
  std::error_code error;
  if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
    return installed.lexically_normal().string();
  return beside.string();
}

std::string EditorModulePath() {
  // The executable's own location, not the working folder or a path fixed
  // at build time: an unpacked package works wherever it lies.
  const std::string executable = os::ExecutablePath();
  std::filesystem::path folder =
      executable.empty() ? std::filesystem::path(".") : std::filesystem::path(executable).parent_path();
  return FindEditorModule(folder.string());
}

}  // namespace app
