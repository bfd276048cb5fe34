// Start-up and the end of the run: load the editor module, load the
// settings, set up the main window, run the main loop, then close every
// object still open. The process ends with exit code 0, or 128 plus the
// signal's number when SIGTERM, SIGINT or SIGHUP told it to end.
#pragma once

#include <string>

#include "os/serial_ports.h"

namespace app {

inline constexpr const char* kEditorMissingText =
    "Отсутствует файл Scintilla.dll. Он должен находиться в одной папке с исполняемым файлом.";

// Runs the application with the toolkit already started, its link on the
// ports given; gives the exit code. Builds the run's state (the image, the
// caption) and its link, and hands them to the main window's commands.
int RunApplication(const std::string& editorModulePath, os::SerialPorts& ports);

// The editor module's path for this process, found from the executable's
// own location (the executable's path): FindEditorModule of its folder.
std::string EditorModulePath();

// The private library folder of an installed tree, relative to the folder
// of the installed executable ("../lib/x86_64-linux-gnu/zarmek" on a
// multiarch system, else "../lib/zarmek").
extern const char* const kInstalledModuleFolder;

// The module beside the executable (the build tree), else the one in the
// installed tree's private library folder; when neither exists, the path
// beside the executable, whose load then fails as a missing module does.
std::string FindEditorModule(const std::string& executableFolder);

}  // namespace app
