// What the requesters hand the system and make of its answers: the Yes/No
// box's Escape, the message box styles, and the filters of the file
// dialogs in their double-NUL form. The requesters go through the
// toolkit, so a test's script answers them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scripted_requesters.h"
#include "tests/toolkit/contract/fresh_toolkit.h"
#include "tests/toolkit/win32/win32_windows.h"
#include "toolkit/toolkit.h"
#include "toolkit/win32/win32_requesters.h"

namespace {

using toolkit::detail::FileDialogFilter;
using toolkit::detail::MessageBoxAnswer;
using toolkit::detail::MessageBoxStyle;

class RequesterTest : public testsupport::FreshToolkitTest {};

TEST_F(RequesterTest, MessageBoxResultsBecomeTheToolkitsAnswers) {
  struct Case {
    int result;
    unsigned flags;
    int answer;
  } cases[] = {
      {IDYES, toolkit::MbYesNo, toolkit::IdYes},
      {IDNO, toolkit::MbYesNo, toolkit::IdNo},
      // Escape on a Yes/No box: Wine gives IDCANCEL, which answers No.
      {IDCANCEL, toolkit::MbYesNo, toolkit::IdNo},
      {IDCANCEL, toolkit::MbYesNo | toolkit::MbIconError, toolkit::IdNo},
      {IDOK, toolkit::MbOk, toolkit::IdOk},
      {IDOK, toolkit::MbIconError, toolkit::IdOk},
      {0, toolkit::MbYesNo, toolkit::IdNo},  // the box could not be shown
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBoxAnswer(c.result, c.flags), c.answer) << c.result << " " << c.flags;
  }
}

TEST_F(RequesterTest, MessageBoxStylesKeepTheButtonsAndTheErrorIcon) {
  EXPECT_EQ(MessageBoxStyle(toolkit::MbOk) & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_OK));
  EXPECT_EQ(MessageBoxStyle(toolkit::MbYesNo) & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_YESNO));
  EXPECT_EQ(MessageBoxStyle(toolkit::MbIconError) & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_OK | MB_ICONERROR));
  EXPECT_EQ(MessageBoxStyle(toolkit::MbYesNo | toolkit::MbIconError) & (MB_TYPEMASK | MB_ICONMASK),
            UINT(MB_YESNO | MB_ICONERROR));
}

TEST_F(RequesterTest, FiltersBecomeNulSeparatedPairsEndedByASecondNul) {
  using namespace std::string_literals;
  struct Case {
    std::string filter;
    std::wstring expected;
  } cases[] = {
      {"", L""},
      {"Binary (*.Bin)|*.Bin", L"Binary (*.Bin)\0*.Bin\0\0"s},
      {"Прошивки|*.bin;*.rom|Все файлы|*.*", L"Прошивки\0*.bin;*.rom\0Все файлы\0*.*\0\0"s},
      {"Без шаблона", L""},  // a description without its pattern is left out
      {"A|*.a|B", L"A\0*.a\0\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileDialogFilter(c.filter), c.expected) << c.filter;
  }
}

// The toolkit shows its requesters through the installed ones, so a test's
// script answers them and sees what was asked.
TEST_F(RequesterTest, TheToolkitsRequestersAreTheInstalledOnes) {
  auto& script = testsupport::Requesters();
  script.AnswerMessageBox(toolkit::IdYes);
  script.AnswerOpenFile("C:\\Прошивки\\чип.bin");
  script.AnswerSaveFile("");
  EXPECT_EQ(toolkit::Ui().MessageBox("Вопрос", "Да?", toolkit::MbYesNo), toolkit::IdYes);
  EXPECT_EQ(toolkit::Ui().OpenFileRequester("Открыть", "", "", 0), "C:\\Прошивки\\чип.bin");
  EXPECT_EQ(toolkit::Ui().SaveFileRequester("Сохранить", "", "Binary (*.Bin)|*.Bin", 0), "");
  ASSERT_EQ(script.Calls().size(), 3u);
  EXPECT_EQ(script.Calls()[0].title, "Вопрос");
  EXPECT_EQ(script.Calls()[2].filter, "Binary (*.Bin)|*.Bin");
  EXPECT_TRUE(script.Exhausted());
}

}  // namespace
