// Runs zarmek-cli.exe (beside this program) in a console of its own, its
// three standard streams the console's, as a console window runs it, and
// prints what the console's screen shows once it has ended: the rows down
// to the cursor's, one a line in UTF-8, blanks at their ends cut; then
// "progress seen" when a row with a percent showed while it ran, and
// "exit N", its exit code.
//   console-screen.exe ARGUMENT...
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

std::wstring Row(HANDLE console, SHORT row, SHORT width) {
  std::wstring cells(width, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(console, cells.data(), DWORD(width), COORD{0, row}, &read);
  cells.resize(read);
  while (!cells.empty() && cells.back() == L' ') cells.pop_back();
  return cells;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
  FreeConsole();
  if (!AllocConsole()) return 90;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherited, OPEN_EXISTING, 0, nullptr);
  HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE) return 91;

  std::wstring program(MAX_PATH, L'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), DWORD(program.size())));
  program = program.substr(0, program.find_last_of(L'\\') + 1) + L"zarmek-cli.exe";
  std::wstring command = L"\"" + program + L"\"";
  for (int i = 1; i < argc; ++i) command += L" \"" + std::wstring(argv[i]) + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard;
  startup.hStdOutput = screen;
  startup.hStdError = screen;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started))
    return 92;

  CONSOLE_SCREEN_BUFFER_INFO info{};
  bool progressSeen = false;
  while (WaitForSingleObject(started.hProcess, 10) == WAIT_TIMEOUT) {
    if (GetConsoleScreenBufferInfo(screen, &info) &&
        Row(screen, info.dwCursorPosition.Y, info.dwSize.X).find(L'%') != std::wstring::npos)
      progressSeen = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);

  std::string text;
  GetConsoleScreenBufferInfo(screen, &info);
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    const std::wstring shown = Row(screen, row, info.dwSize.X);
    if (row < info.dwCursorPosition.Y || !shown.empty()) text += Utf8(shown) + "\n";
  }
  if (progressSeen) text += "progress seen\n";
  text += "exit " + std::to_string(code) + "\n";
  DWORD written = 0;
  WriteFile(report, text.data(), DWORD(text.size()), &written, nullptr);
  return 0;
}
