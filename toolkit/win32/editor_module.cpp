// The editor component on Windows: Scintilla.dll, loaded from the
// executable's own folder only, and its "Scintilla" windows as the hex
// view's editor gadget.
#include <memory>
#include <string>
#include <vector>

#include "os/executable_path.h"
#include "toolkit/editor.h"
#include "toolkit/win32/win32_api.h"
#include "toolkit/win32/win32_text.h"

namespace toolkit {

const char* const kEditorModuleFileName = "Scintilla.dll";

namespace {

constexpr wchar_t kEditorClass[] = L"Scintilla";

class ScintillaEditor : public EditorWidget {
 public:
  explicit ScintillaEditor(HWND window) : window_(window) {}
  ~ScintillaEditor() override {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  ScintillaEditor(const ScintillaEditor&) = delete;
  ScintillaEditor& operator=(const ScintillaEditor&) = delete;

  // Through the window: a window already gone answers 0.
  std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    return SendMessageW(window_, message, WPARAM(wParam), LPARAM(lParam));
  }
  void* Window() override { return window_; }

 private:
  HWND window_;
};

// The hex view is read-only: Tab and Shift+Tab move on to the next
// control, as from any other, and coming in by Tab selects nothing.
// Scintilla asks for every key and for the text to be selected on entry.
LRESULT CALLBACK KeysOfAView(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    const LRESULT wanted = DefSubclassProc(window, message, wParam, lParam);
    return (wanted & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_HASSETSEL)) | DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, KeysOfAView, 0);
  return DefSubclassProc(window, message, wParam, lParam);
}

// Makes "Scintilla" windows as children of the parent window (an HWND);
// their notifications go to the parent as WM_NOTIFY.
class ScintillaFactory : public EditorFactory {
 public:
  std::unique_ptr<EditorWidget> Create(void* parent, int x, int y, int width, int height,
                                       void (*)(void*, int), void*) override {
    HWND window = CreateWindowExW(WS_EX_CLIENTEDGE, kEditorClass, L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN, x, y, width, height,
                                  static_cast<HWND>(parent), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return nullptr;
    SetWindowSubclass(window, KeysOfAView, 0, 0);
    return std::make_unique<ScintillaEditor>(window);
  }
};

std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> full(32768, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return {};
  return std::wstring(full.data(), length);
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring ExecutableFolder() { return FolderOf(detail::Widen(os::ExecutablePath())); }

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return !a.empty() &&
         CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::unique_ptr<EditorFactory> LoadEditorModule(const std::string& path) {
  // Only the executable's own folder, never the working folder nor the
  // system's search path: a Scintilla.dll planted elsewhere is not loaded.
  const std::wstring full = FullPath(detail::Widen(path));
  if (full.empty() || !SameFolder(FolderOf(full), ExecutableFolder())) return nullptr;
  // The flags also govern the DLL's own imports (gdi32, msimg32, ...),
  // which come from the system folder.
  HMODULE module = LoadLibraryExW(full.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  // The component exports its direct function and registers its window
  // class as it loads; without them the file is some other DLL (a global
  // class registered by an earlier load proves nothing of this one).
  // Loaded, it stays until the process ends.
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  if (!GetProcAddress(module, "Scintilla_DirectFunction") || !GetClassInfoExW(module, kEditorClass, &info)) {
    FreeLibrary(module);
    return nullptr;
  }
  return std::make_unique<ScintillaFactory>();
}

}  // namespace toolkit
