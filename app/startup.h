// Start-up and the end of the run: load the editor module, load the
// settings, set up the main window, run the main loop, then close every
// object still open. The process always ends with exit code 0.
#pragma once

#include <string>

namespace app {

inline constexpr const char* kEditorMissingText =
    "Отсутствует файл Scintilla.dll. Он должен находиться в одной папке с исполняемым файлом.";

// Runs the application with the toolkit already started; gives the exit code.
int RunApplication(const std::string& editorModulePath);

// The editor module's path: beside the executable.
std::string EditorModulePath();

}  // namespace app
