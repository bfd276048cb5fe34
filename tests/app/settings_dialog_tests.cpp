// The settings dialog, driven as the operator would through the toolkit,
// alone and as the main window's command that applies its choice.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "app/application_state.h"
#include "app/main_window.h"
#include "dialogs/settings_dialog.h"
#include "objects/objects.h"
#include "settings/title_caption.h"
#include "tests/support/fresh_state.h"
#include "tests/support/operator_script.h"
#include "tests/support/scripted_requesters.h"
#include "tests/support/temp_dir.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Probe;
using toolkit::Ui;
using namespace objects;  // object numbers

constexpr const char* kSettingsFile = "ParameterKEMZAR.inf";
constexpr const char* kTagline = "ZARMEK-Сделано в деревне! (Программатор для К573РФ5/К573РФ2/М2716)";
constexpr const char* kPlain = "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)";

std::string FileWith(const std::string& value) { return "; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = " + value + "\r\n"; }

void Write(const std::string& bytes) { std::ofstream(kSettingsFile, std::ios::binary) << bytes; }

std::string Read() {
  std::ifstream file(kSettingsFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class SettingsDialogTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Ui().OpenWindow(kMainWindow, 725, 600, "main window")); }
  testsupport::TempWorkingDir folder_;
};

TEST_F(SettingsDialogTest, BoxStartsTickedOnlyForExactlyYes) {
  struct Case {
    const char* file;  // nullptr: no settings file
    int ticked;
  } cases[] = {{"yes", 1}, {"Yes", 0}, {"YES", 0}, {"no", 0}, {nullptr, 1}};
  for (const Case& c : cases) {
    std::filesystem::remove(kSettingsFile);
    if (c.file) Write(FileWith(c.file));
    int seen = -1;
    bool modal = false;
    testsupport::OperatorScript script;
    script
        .Then([&] {
          seen = Ui().State(kTaglineCheckBox);
          modal = !Probe().IsWindowEnabled(kMainWindow) && Probe().IsWindowEnabled(kDialogWindow);
          EXPECT_EQ(Probe().WindowTitle(kDialogWindow), "ZARMEK-Настройки");
          EXPECT_EQ(Probe().Text(kTaglineCheckBox), "Отображать надпись 'Сделано в деревне' в заголовке");
        })
        .Then([] { Probe().Click(kCancelButton); });
    const char* name = c.file ? c.file : "(no file)";
    EXPECT_EQ(dialogs::RunSettingsDialog(), std::nullopt) << name;
    EXPECT_EQ(seen, c.ticked) << name;
    EXPECT_TRUE(modal) << name;
    EXPECT_TRUE(Probe().IsWindowEnabled(kMainWindow)) << name;
    EXPECT_FALSE(Probe().IsWindowOpen(kDialogWindow)) << name;
    EXPECT_EQ(Read(), FileWith(c.file ? c.file : "yes")) << name;  // a missing file is made
    EXPECT_EQ(Probe().WindowTitle(kMainWindow), "main window") << name;
  }
}

TEST_F(SettingsDialogTest, SaveAppliesTheBoxToTheTitleAndTheFile) {
  struct Case {
    const char* before;
    bool toggle;
    const char* after;
    const char* title;
  } cases[] = {
      {"yes", true, "no", kPlain},
      {"no", true, "yes", kTagline},
      {"yes", false, "yes", kTagline},
      {"Yes", false, "no", kPlain},  // capitals leave the box unticked
  };
  for (const Case& c : cases) {
    Write(FileWith(c.before));
    testsupport::OperatorScript script;
    if (c.toggle) script.Then([] { Probe().Click(kTaglineCheckBox); });
    script.Then([] { Probe().Click(kSaveButton); });
    app::ApplicationState state;
    state.titleCaption = "before";
    app::RunSettingsCommand(state);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(state.titleCaption, c.after) << c.before;
    EXPECT_EQ(Probe().WindowTitle(kMainWindow), c.title) << c.before;
    EXPECT_EQ(Read(), FileWith(c.after)) << c.before;
    EXPECT_TRUE(Probe().IsWindowEnabled(kMainWindow));
  }
}

// The dialog alone gives the box as its choice and leaves the applying to
// the main window: neither the title nor the file changes while it runs.
TEST_F(SettingsDialogTest, SaveGivesTheBoxAsTheChoiceAndChangesNothingItself) {
  struct Case {
    const char* file;
    bool toggle;
    const char* choice;
  } cases[] = {{"yes", false, "yes"}, {"yes", true, "no"}, {"no", true, "yes"}, {"Yes", false, "no"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.toggle ? ", toggled" : ""));
    Write(FileWith(c.file));
    testsupport::OperatorScript script;
    if (c.toggle) script.Then([] { Probe().Click(kTaglineCheckBox); });
    script.Then([] { Probe().Click(kSaveButton); });
    EXPECT_EQ(dialogs::RunSettingsDialog(), std::optional<std::string>(c.choice));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Read(), FileWith(c.file));
    EXPECT_EQ(Probe().WindowTitle(kMainWindow), "main window");
  }
}

// A settings file of exactly 1 MiB that says "no": saving "no" keeps its
// size and goes through; saving "yes" would make it one byte too large for
// the next start to read, so the file stays as it was, without a box (a
// settings file that cannot be written shows nothing); the title follows
// the box either way.
TEST_F(SettingsDialogTest, SaveThatTheFileCannotTakeLeavesItAsItWas) {
  std::string full = FileWith("no") + "; ";
  full += std::string((1 << 20) - full.size() - 2, 'x') + "\r\n";
  for (bool tick : {false, true}) {
    SCOPED_TRACE(tick ? "yes" : "no");
    testsupport::InstallFreshRequesters();
    Write(full);
    testsupport::OperatorScript script;
    if (tick) script.Then([] { Probe().Click(kTaglineCheckBox); });
    script.Then([] { Probe().Click(kSaveButton); });
    app::ApplicationState state;
    app::RunSettingsCommand(state);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(state.titleCaption, tick ? "yes" : "no");
    EXPECT_EQ(Probe().WindowTitle(kMainWindow), tick ? kTagline : kPlain);
    EXPECT_TRUE(testsupport::Requesters().Calls().empty());
    EXPECT_TRUE(Read() == full) << "the file changed";
    EXPECT_FALSE(Probe().IsWindowOpen(kDialogWindow));
    EXPECT_TRUE(Probe().IsWindowEnabled(kMainWindow));
  }
}

TEST_F(SettingsDialogTest, CancelAndCloseLeaveTitleAndFileAlone) {
  for (bool byCloseBox : {false, true}) {
    Write(FileWith("no"));
    testsupport::OperatorScript script;
    script.Then([] { Probe().Click(kTaglineCheckBox); }).Then([byCloseBox] {
      if (byCloseBox) {
        Probe().RequestClose(kDialogWindow);
      } else {
        Probe().Click(kCancelButton);
      }
    });
    app::ApplicationState state;
    state.titleCaption = "before";
    app::RunSettingsCommand(state);
    EXPECT_EQ(Read(), FileWith("no"));
    EXPECT_EQ(state.titleCaption, "before");
    EXPECT_EQ(Probe().WindowTitle(kMainWindow), "main window");
    EXPECT_FALSE(Probe().IsWindowOpen(kDialogWindow));
    EXPECT_TRUE(Probe().IsWindowEnabled(kMainWindow));
  }
}

// Two close requests reach the dialog together: it takes the first and
// closes, and the second goes with its window instead of reaching the main
// loop, where a close event ends the application.
TEST_F(SettingsDialogTest, TwoCloseRequestsInOneBatchCloseOnlyTheDialog) {
  Write(FileWith("no"));
  testsupport::OperatorScript script;
  script.Then([] {
    Probe().RequestClose(kDialogWindow);
    Probe().RequestClose(kDialogWindow);
  });
  EXPECT_EQ(dialogs::RunSettingsDialog(), std::nullopt);
  EXPECT_TRUE(script.Done());
  EXPECT_FALSE(Probe().IsWindowOpen(kDialogWindow));
  EXPECT_TRUE(Probe().IsWindowOpen(kMainWindow));
  EXPECT_TRUE(Probe().IsWindowEnabled(kMainWindow));
  EXPECT_EQ(Ui().WaitEvent(0).kind, toolkit::EventKind::None);
  EXPECT_EQ(Read(), FileWith("no"));
}

}  // namespace
