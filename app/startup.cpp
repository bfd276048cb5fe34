#include "app/startup.h"

#include <filesystem>
#include <system_error>

#include "app/application_state.h"
#include "app/main_window.h"
#include "dialogs/toolkit_link_host.h"
#include "link/link.h"
#include "os/executable_path.h"
#include "os/serial_ports.h"
#include "os/termination.h"
#include "settings/settings.h"
#include "toolkit/editor.h"
#include "toolkit/toolkit.h"

namespace app {
namespace {

// Paths are UTF-8 on every system. Given as char8_t, std::filesystem takes
// them as UTF-8 (a plain std::string would be read in Windows' ANSI code
// page there, and a Cyrillic folder would be lost).
std::filesystem::path FromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void CloseEverything(os::SerialPorts& ports) {
  ports.CloseAll();
  toolkit::Ui().CloseAll();
}

}  // namespace

int RunApplication(const std::string& editorModulePath, os::SerialPorts& ports) {
  auto& ui = toolkit::Ui();
  auto editor = toolkit::LoadEditorModule(editorModulePath);
  if (!editor) {
    ui.MessageBox("Ошибка", kEditorMissingText, toolkit::MbIconError);
    CloseEverything(ports);
    return 0;
  }
  ui.SetEditorFactory(std::move(editor));
  ApplicationState state;
  // The link's host draws on the programmer dialog's gadgets and shows a
  // read image in the hex view; both it and the link work on the state's image.
  dialogs::ToolkitLinkHost host(state.image);
  programmer_link::Link link(ports, host, state.image);
  state.titleCaption = settings::LoadSettings();
  if (SetUpMainWindow(state)) RunMainLoop(MainWindowCommands(state, link));
  // Told to end, the loops have ended in order: the port gets its line back
  // and its lock file goes here, and the exit code tells the signal.
  CloseEverything(ports);
  return os::PendingTermination() ? os::TerminationExitCode() : 0;
}

const char* const kInstalledModuleFolder = ZARMEK_INSTALLED_MODULE_FOLDER;

std::string FindEditorModule(const std::string& executableFolder) {
  std::filesystem::path folder = FromUtf8(executableFolder);
  std::filesystem::path beside = folder / toolkit::kEditorModuleFileName;
  std::filesystem::path installed = folder / kInstalledModuleFolder / toolkit::kEditorModuleFileName;
  std::error_code error;
  if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
    return ToUtf8(installed.lexically_normal());
  return ToUtf8(beside);
}

std::string EditorModulePath() {
  // The executable's own location, not the working folder or a path fixed
  // at build time: an unpacked package works wherever it lies.
  const std::string executable = os::ExecutablePath();
  std::filesystem::path folder =
      executable.empty() ? std::filesystem::path(".") : FromUtf8(executable).parent_path();
  return FindEditorModule(ToUtf8(folder));
}

}  // namespace app
