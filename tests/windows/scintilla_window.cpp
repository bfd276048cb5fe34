// Scintilla.dll as the Windows program will use it: loaded from the
// program's own folder, its "Scintilla" window class answers the editor
// messages of the hex view, read-only refuses changes, and the prefix's
// "Courier New" is monospaced. Prints one line per failed check; exit code 1
// when any failed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Scintilla.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, length);
}

std::string Text(HWND editor) {
  const auto length = SendMessageW(editor, SCI_GETLENGTH, 0, 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageW(editor, SCI_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

sptr_t TextWidth(HWND editor, const char* text) {
  return SendMessageW(editor, SCI_TEXTWIDTH, STYLE_DEFAULT, reinterpret_cast<LPARAM>(text));
}

}  // namespace

int wmain() {
  // The search flags also govern the DLL's own imports (gdi32, msimg32, ...):
  // the program's folder alone fails with ERROR_MOD_NOT_FOUND (seen under Wine).
  HMODULE scintilla = LoadLibraryExW(L"Scintilla.dll", nullptr,
                                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!scintilla) {
    std::printf("FAILED: Scintilla.dll loads from the program's folder (error %lu)\n", GetLastError());
    return 1;
  }
  Check(_wcsicmp(ModulePath(scintilla).c_str(), (ProgramFolder() + L"Scintilla.dll").c_str()) == 0,
        "the loaded Scintilla.dll is the one beside the program");
  Check(GetProcAddress(scintilla, "Scintilla_DirectFunction") != nullptr,
        "Scintilla.dll exports Scintilla_DirectFunction");

  HWND editor = CreateWindowExW(0, L"Scintilla", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!editor) {
    std::printf("FAILED: a \"Scintilla\" window opens (error %lu)\n", GetLastError());
    return 1;
  }

  const char dump[] = "0000: FF FF FF FF\r\n0004: 00 7B 20 5A";
  Check(SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(dump)) == 1, "SCI_SETTEXT succeeds");
  Check(SendMessageW(editor, SCI_GETLENGTH, 0, 0) == static_cast<LRESULT>(std::strlen(dump)),
        "SCI_GETLENGTH counts the bytes set");
  Check(Text(editor) == dump, "SCI_GETTEXT gives back the text set");

  SendMessageW(editor, SCI_SETREADONLY, 1, 0);
  Check(SendMessageW(editor, SCI_GETREADONLY, 0, 0) == 1, "SCI_GETREADONLY reports read-only");
  SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("changed"));
  SendMessageW(editor, SCI_APPENDTEXT, 3, reinterpret_cast<LPARAM>("abc"));
  Check(Text(editor) == dump, "a read-only editor keeps its text through SCI_SETTEXT and SCI_APPENDTEXT");
  SendMessageW(editor, SCI_SETREADONLY, 0, 0);
  SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("FF"));
  Check(Text(editor) == "FF", "writable again, SCI_SETTEXT replaces the text");

  // The direct function is the fast path Scintilla offers next to SendMessage.
  const auto direct = reinterpret_cast<SciFnDirect>(SendMessageW(editor, SCI_GETDIRECTFUNCTION, 0, 0));
  const auto pointer = static_cast<sptr_t>(SendMessageW(editor, SCI_GETDIRECTPOINTER, 0, 0));
  Check(direct && pointer && direct(pointer, SCI_GETLENGTH, 0, 0) == 2,
        "the direct function answers SCI_GETLENGTH");

  SendMessageW(editor, SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<LPARAM>("Courier New"));
  const sptr_t narrow = TextWidth(editor, "iiiiiiii");
  const sptr_t wide = TextWidth(editor, "WWWWWWWW");
  Check(narrow > 0 && narrow == wide, "\"Courier New\" is monospaced (i and W equally wide)");
  if (narrow != wide) {
    std::printf("  widths of 8 i and 8 W: %lld and %lld\n", static_cast<long long>(narrow),
                static_cast<long long>(wide));
  }

  DestroyWindow(editor);
  FreeLibrary(scintilla);
  std::printf("%s\n", failures ? "Scintilla window: failed" : "Scintilla window: all checks passed");
  return failures ? 1 : 0;
}
