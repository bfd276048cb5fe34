// How the command line's text reaches a Windows console and anything else:
// through a pipe the bytes as they are, and the pipe is no terminal; on a
// console the characters themselves, whatever the console's code page, the
// width of its screen buffer, and escape sequences used only where the
// console acts on them, the question leaving no mark on the screen.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "os/terminal.h"

namespace {

using os::StandardStream;

// What the console shows in a row's first `count` cells, its blanks at the end cut.
std::wstring ShownRow(HANDLE console, SHORT row, DWORD count = 60) {
  std::wstring cells(count, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(console, cells.data(), count, COORD{0, row}, &read);
  cells.resize(read);
  while (!cells.empty() && cells.back() == L' ') cells.pop_back();
  return cells;
}

TEST(ConsoleText, ThroughAPipeTheBytesAsTheyAre) {
  int ends[2];
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  const int saved = _dup(2);
  ASSERT_EQ(_dup2(ends[1], 2), 0);
  const std::string text = "Чтение микросхемы\r\033[K\n\x1a\n";
  const bool written = os::WriteText(StandardStream::Error, text);
  const bool terminal = os::IsTerminal(StandardStream::Error);
  const bool sequences = os::UseEscapeSequences(StandardStream::Error);
  const int columns = os::TerminalColumns(StandardStream::Error);
  _dup2(saved, 2);
  _close(saved);
  _close(ends[1]);
  std::string got(256, '\0');
  got.resize(std::max(0, _read(ends[0], got.data(), unsigned(got.size()))));
  _close(ends[0]);
  EXPECT_TRUE(written);
  EXPECT_EQ(got, text);
  EXPECT_FALSE(terminal);
  EXPECT_FALSE(sequences);
  EXPECT_EQ(columns, 0);
}

class ConsoleTextOnAConsole : public testing::Test {
 protected:
  void SetUp() override {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console_, INVALID_HANDLE_VALUE);
    saved_ = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, console_);
  }
  void TearDown() override {
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
    FreeConsole();
  }
  COORD Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_, &info);
    return info.dwCursorPosition;
  }

  HANDLE console_ = INVALID_HANDLE_VALUE;
  HANDLE saved_ = nullptr;
};

TEST_F(ConsoleTextOnAConsole, TextShowsAsItsCharactersInAnyCodePage) {
  ASSERT_TRUE(os::IsTerminal(StandardStream::Error));
  // The Russian DOS code page, where UTF-8 bytes would show as other letters.
  SetConsoleOutputCP(866);
  ASSERT_TRUE(os::WriteText(StandardStream::Error, "Чтение микросхемы\nДелов та!\n"));
  EXPECT_EQ(ShownRow(console_, 0), L"Чтение микросхемы");
  EXPECT_EQ(ShownRow(console_, 1), L"Делов та!");
  EXPECT_EQ(Cursor().Y, 2);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console_, &info));
  EXPECT_EQ(os::TerminalColumns(StandardStream::Error), info.dwSize.X);
}

TEST_F(ConsoleTextOnAConsole, SequencesAreUsedOnlyWhereTheConsoleActsOnThem) {
  ASSERT_TRUE(os::WriteText(StandardStream::Error, "Программатор пойман\n"));
  DWORD found = 0;
  ASSERT_TRUE(GetConsoleMode(console_, &found));
  const COORD before = Cursor();
  const bool sequences = os::UseEscapeSequences(StandardStream::Error);
  // The question leaves the screen and the cursor as they were.
  EXPECT_EQ(ShownRow(console_, 0), L"Программатор пойман");
  EXPECT_EQ(ShownRow(console_, before.Y), L"");
  EXPECT_EQ(Cursor().X, before.X);
  EXPECT_EQ(Cursor().Y, before.Y);
  // The answer is what the console does with a line written over by one.
  ASSERT_TRUE(os::WriteText(StandardStream::Error, "Чтение микросхемы\r\033[KЧтение завершено!\n"));
  if (sequences) {
    EXPECT_EQ(ShownRow(console_, before.Y), L"Чтение завершено!");
  } else {
    EXPECT_NE(ShownRow(console_, before.Y), L"Чтение завершено!");
    DWORD now = 0;
    ASSERT_TRUE(GetConsoleMode(console_, &now));
    EXPECT_EQ(now, found) << "a console that shows the sequences gets its mode back at once";
    std::printf(
        "This console shows escape sequences as text (as Wine's does): the progress line is drawn "
        "with a carriage return and blanks.\n");
  }
}

}  // namespace
