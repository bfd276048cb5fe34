// The editor component behind the toolkit's editor gadget. The component is
// a module loaded at run time; tests install a recording factory instead.
// Messages and notification codes are the component's own numbers
// (editor_messages.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace toolkit {

class EditorWidget {
 public:
  virtual ~EditorWidget() = default;
  virtual std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // The component's window (a QWidget, or an HWND on Windows), or nullptr
  // for a window-less editor.
  virtual void* Window() = 0;
};

class EditorFactory {
 public:
  virtual ~EditorFactory() = default;
  // parent is the window's inner area: a QWidget, or the window's HWND on
  // Windows. notify receives the component's notification codes (on
  // Windows the parent's WM_NOTIFY brings them instead, and notify may go
  // unused); context is passed back unchanged.
  virtual std::unique_ptr<EditorWidget> Create(void* parent, int x, int y, int width, int height,
                                               void (*notify)(void* context, int code), void* context) = 0;
};

// Loads the editor module from the given file. Gives nullptr when the module
// or the component it needs cannot be loaded.
std::unique_ptr<EditorFactory> LoadEditorModule(const std::string& path);

// The editor module's file name, looked for in the executable's folder:
// each toolkit backend names its own.
extern const char* const kEditorModuleFileName;

}  // namespace toolkit
