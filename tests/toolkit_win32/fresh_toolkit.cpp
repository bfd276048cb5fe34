/*
 * Puts the shared toolkit back to a known state around each test, and looks up windows and the
 * program's folder through Win32.
 */
#include "tests/toolkit_win32/fresh_toolkit.h"

#include <memory>
#include <vector>

#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace testsupport {

void ResetToolkit() {
  toolkit::Ui().CloseAll();
  // Drained after the closing, so that nothing queued until then reaches the next test.
  while (toolkit::Ui().WaitEvent(0).kind != toolkit::EventKind::None) {
  }
  Editor().Reset();
  toolkit::Ui().SetEditorFactory(std::make_unique<RecordingEditorFactory>());
  Requesters().Reset();
  toolkit::Probe().SetRequesters(std::make_unique<ScriptedRequesters>());
}

HWND ToolkitWindow(const std::wstring& title) { return FindWindowW(L"ZarmekWindow", title.c_str()); }

std::wstring ProgramFolder() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  std::wstring folder(path.data(), length);
  // For C:\t\a.exe the last backslash is at 4, so five characters stay: C:\t\.
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace testsupport
