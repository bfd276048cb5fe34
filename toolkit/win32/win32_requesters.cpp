// The real requesters: MessageBoxW and the common open and save dialogs,
// owned by the application's active window.
#include "toolkit/win32/win32_requesters.h"

#include <memory>
#include <vector>

#include "toolkit/requesters.h"
#include "toolkit/toolkit.h"
#include "toolkit/win32/win32_api.h"
#include "toolkit/win32/win32_text.h"

namespace toolkit {

namespace detail {

// For a yes/no box everything but IDYES counts as no, including the 0 that MessageBoxW returns
// when it fails. Any other box answers IdOk whatever happened.
int MessageBoxAnswer(int result, unsigned flags) {
  if (flags & MbYesNo) return result == IDYES ? IdYes : IdNo;
  return IdOk;
}

// The toolkit's flags are translated one by one, and bits not tested here are dropped.
unsigned MessageBoxStyle(unsigned flags) {
  unsigned style = (flags & MbYesNo) ? MB_YESNO : MB_OK;
  if (flags & MbIconError) style |= MB_ICONERROR;
  return style | MB_SETFOREGROUND;
}

// Turns "Text|*.txt|All|*.*" into Text, *.txt, All and *.*, each ended by a null, with one more
// null closing the list.
std::wstring FileDialogFilter(const std::string& filter) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = filter.find('|', start);
    parts.push_back(Widen(filter.substr(start, bar == std::string::npos ? bar : bar - start)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::wstring result;
  // The parts are taken in pairs of name and pattern, and a last part without a partner is left
  // out. An empty filter splits into one empty part, so it yields no pair.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    result += parts[i];
    result += L'\0';
    result += parts[i + 1];
    result += L'\0';
  }
  // An empty result stays empty, which Run takes as a sign to pass no filter at all.
  if (!result.empty()) result += L'\0';
  return result;
}

}  // namespace detail

namespace {

using detail::Narrow;
using detail::Widen;

// The path buffer of a file dialog: a long path fits.
constexpr std::size_t kPathCharacters = 32768;

class Win32Requesters : public Requesters {
 public:
  int MessageBox(const std::string& title, const std::string& text, unsigned flags) override {
    const int result = MessageBoxW(GetActiveWindow(), Widen(text).c_str(), Widen(title).c_str(),
                                   detail::MessageBoxStyle(flags));
    return detail::MessageBoxAnswer(result, flags);
  }

  std::string OpenFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex) override {
    return Run(false, title, defaultName, filter, filterIndex);
  }

  std::string SaveFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex) override {
    return Run(true, title, defaultName, filter, filterIndex);
  }

 private:
  std::string Run(bool save, const std::string& title, const std::string& defaultName,
                  const std::string& filter, int filterIndex) {
    // The dialog structure only points at these strings and at the path buffer, so they are locals
    // that outlive the call.
    const std::wstring filters = detail::FileDialogFilter(filter);
    const std::wstring wideTitle = Widen(title);
    std::vector<wchar_t> path(kPathCharacters, L'\0');
    const std::wstring name = Widen(defaultName);
    // copy adds no null of its own; stopping at 32767 characters leaves the last zero of the
    // buffer as the end.
    name.copy(path.data(), std::min(name.size(), path.size() - 1));
    // Only while no folder is remembered does the dialog start from the working directory.
    if (folder_.empty()) {
      std::vector<wchar_t> current(kPathCharacters, L'\0');
      DWORD length = GetCurrentDirectoryW(DWORD(current.size()), current.data());
      // A length of 0 is a failure, and one not below the buffer size means the path did not fit;
      // folder_ then stays empty and the system picks the folder.
      if (length > 0 && length < current.size()) folder_.assign(current.data(), length);
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetActiveWindow();
    dialog.lpstrFilter = filters.empty() ? nullptr : filters.c_str();
    // A filterIndex of 0 therefore selects the first pair.
    dialog.nFilterIndex = filters.empty() ? 0 : DWORD(filterIndex + 1);  // counted from 1
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = DWORD(path.size());
    dialog.lpstrInitialDir = folder_.empty() ? nullptr : folder_.c_str();
    dialog.lpstrTitle = wideTitle.empty() ? nullptr : wideTitle.c_str();
    // Any name in an existing folder: a typed name of a missing file comes
    // back and fails at the open; saving replaces without asking and adds
    // no extension. Neither changes the working directory.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING |
                   (save ? OFN_NOTESTFILECREATE : 0);
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    // Cancelling and a dialog error look alike to the caller: both give an empty string.
    if (!chosen) return {};
    const std::wstring result(path.data());
    // The dialogs remember their folder, not the process.
    if (dialog.nFileOffset > 0 && dialog.nFileOffset <= result.size())
      folder_ = result.substr(0, dialog.nFileOffset);
    return Narrow(result);
  }

  std::wstring folder_;
};

}  // namespace

std::unique_ptr<Requesters> MakeWin32Requesters() { return std::make_unique<Win32Requesters>(); }

}  // namespace toolkit
