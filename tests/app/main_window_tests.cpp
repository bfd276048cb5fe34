// Start-up, the main window's set-up and the main loop's dispatch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/main_window.h"
#include "app/startup.h"
#include "dialogs/programmer_dialog.h"
#include "dialogs/settings_dialog.h"
#include "image/hex_view.h"
#include "image/image_files.h"
#include "platform/editor.h"
#include "platform/objects.h"
#include "platform/toolkit.h"
#include "settings/title_caption.h"
#include "tests/support/fresh_state.h"
#include "tests/support/operator_script.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::EventKind;
using platform::Ui;
using namespace platform;  // object numbers

std::string ModulePath() {
  const char* build = std::getenv("ZARMEK_BUILD_DIR");
  return std::filesystem::absolute(std::string(build ? build : ".") + "/" +
                                   platform::kEditorModuleFileName);
}

class MainWindowTest : public testsupport::FreshStateTest {
 protected:
  void TearDown() override {
    Ui().SetIdleHook(nullptr);
    EXPECT_TRUE(testsupport::Requesters().Exhausted());
  }
};

TEST(MainWindowTitle, OnlyExactlyYesShowsTheTagline) {
  const std::map<std::string, std::string> titles = {
      {"yes", "ZARMEK-Сделано в деревне! (Программатор для К573РФ5/К573РФ2/М2716)"},
      {"Yes", "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"},
      {"YES", "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"},
      {"no", "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"},
      {"", "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"},
      {"yes ", "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"},
  };
  for (const auto& [caption, title] : titles)
    EXPECT_EQ(settings::MainWindowTitle(caption), title) << "caption '" << caption << "'";
}

TEST_F(MainWindowTest, SetUpBuildsTheWindowAndShowsTheErasedImage) {
  settings::SetTitleCaption("Yes");
  ASSERT_TRUE(app::SetUpMainWindow());
  auto& ui = Ui();
  EXPECT_EQ(ui.WindowTitle(kMainWindow), "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)");
  int geometry[4];
  ASSERT_TRUE(ui.GadgetGeometry(kOpenButton, geometry));
  EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{610, 80, 97, 30}));
  ASSERT_TRUE(ui.GadgetGeometry(kStartButton, geometry));
  EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{610, 150, 97, 30}));
  EXPECT_EQ(ui.ToolTip(kStartButton), "Начните работу с нажатия не этой кнопки.");
  EXPECT_TRUE(ui.ImageExists(kOpenButtonImage));
  EXPECT_TRUE(ui.ImageExists(kStartButtonImage));
  EXPECT_EQ(ui.StatusText(kStatusBar, 0), "");
  EXPECT_TRUE(ui.GadgetExists(kHexView));
  image::ChipBytes erased;
  erased.fill(0xFF);
  EXPECT_EQ(testsupport::Editor().text, image::FormatHexDump(erased));
  EXPECT_TRUE(testsupport::Editor().readOnly);
}

TEST_F(MainWindowTest, EveryMenuItemIsThere) {
  ASSERT_TRUE(app::SetUpMainWindow());
  for (int item : {kMenuOpen, kMenuSaveAs, kMenuExit, kMenuSettings}) {
    EXPECT_TRUE(Ui().ChooseMenuItem(item)) << item;
    platform::Event event = Ui().WaitEvent(0);
    EXPECT_EQ(event.kind, EventKind::Menu);
    EXPECT_EQ(event.source, item);
  }
}

TEST_F(MainWindowTest, CommandTableSendsEachCommandToItsProcedure) {
  using Procedure = void (*)();
  struct Row {
    EventKind kind;
    int source;
    Procedure procedure;  // nullptr: ends the loop
  };
  const Row expected[] = {
      {EventKind::Gadget, kOpenButton, image::OpenImageFile},
      {EventKind::Gadget, kStartButton, dialogs::RunProgrammerDialog},
      {EventKind::Menu, kMenuOpen, image::OpenImageFile},
      {EventKind::Menu, kMenuSaveAs, image::SaveImageFileAs},
      {EventKind::Menu, kMenuExit, nullptr},
      {EventKind::Menu, kMenuSettings, dialogs::RunSettingsDialog},
  };
  auto commands = app::MainWindowCommands();
  ASSERT_EQ(commands.size(), std::size(expected));
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i].kind, expected[i].kind) << i;
    EXPECT_EQ(commands[i].source, expected[i].source) << i;
    const Procedure* target = commands[i].action.target<Procedure>();
    if (expected[i].procedure) {
      ASSERT_NE(target, nullptr) << i;
      EXPECT_EQ(*target, expected[i].procedure) << i;
    } else {
      EXPECT_FALSE(commands[i].action) << i;
    }
  }
}

TEST_F(MainWindowTest, LoopRunsMatchingCommandsUntilExitOrClose) {
  std::vector<int> ran;
  std::vector<app::Command> commands = {
      {EventKind::Gadget, 2, [&ran] { ran.push_back(2); }},
      {EventKind::Menu, 19, [&ran] { ran.push_back(19); }},
      {EventKind::Menu, 21, nullptr},
  };
  auto& ui = Ui();
  // A gadget and a menu item with the same number are different commands.
  for (platform::Event event : {platform::Event{EventKind::Gadget, 2},
                                platform::Event{EventKind::Menu, 2},
                                platform::Event{EventKind::Gadget, 19},
                                platform::Event{EventKind::Menu, 19},
                                platform::Event{EventKind::Menu, 21},
                                platform::Event{EventKind::Gadget, 2}})
    ui.PostEvent(event);
  app::RunMainLoop(commands);
  EXPECT_EQ(ran, (std::vector<int>{2, 19}));
  // The event after "Выход" is left for whoever waits next.
  EXPECT_EQ(ui.WaitEvent(0).source, 2);

  ran.clear();
  ui.PostEvent({EventKind::Close, 0});
  ui.PostEvent({EventKind::Gadget, 2});
  app::RunMainLoop(commands);
  EXPECT_TRUE(ran.empty());
  ui.WaitEvent(0);
}

TEST_F(MainWindowTest, WithoutTheEditorModuleOnlyTheBoxIsShown) {
  testsupport::TempWorkingDir folder;
  testsupport::Requesters().AnswerMessageBox(platform::IdOk);
  EXPECT_EQ(app::RunApplication(folder.File("absent.so")), 0);
  const auto& calls = testsupport::Requesters().Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Ошибка");
  EXPECT_EQ(calls[0].text,
            "Отсутствует файл Scintilla.dll. Он должен находиться в одной папке с исполняемым "
            "файлом.");
  EXPECT_EQ(calls[0].flags, platform::MbIconError);
  EXPECT_FALSE(Ui().IsWindowOpen(kMainWindow));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Where the module is looked for, from the executable's folder bin/: a
// build tree keeps it beside the executable, an installed tree in its
// private library folder; the one beside wins, and without either the path
// beside is given, whose load fails into the box above.
TEST(EditorModule, FoundBesideTheExecutableOrInTheInstalledTree) {
  namespace fs = std::filesystem;
  const fs::path module = platform::kEditorModuleFileName;
  const fs::path installed = fs::path(app::kInstalledModuleFolder) / module;
  EXPECT_EQ(fs::path(app::kInstalledModuleFolder).begin()->string(), "..")
      << "relative to the executable, never a path fixed at build time: "
      << app::kInstalledModuleFolder;
  struct Case {
    bool beside;
    bool inInstalledTree;
    fs::path found;  // relative to bin/
  } cases[] = {
      {true, false, module},
      {false, true, installed},
      {true, true, module},
      {false, false, module},
  };
  for (const Case& c : cases) {
    testsupport::TempWorkingDir folder;
    const fs::path bin = folder.Path() / "tree" / "bin";
    fs::create_directories(bin);
    if (c.beside) std::ofstream(bin / module) << "module";
    if (c.inInstalledTree) {
      fs::create_directories((bin / installed).parent_path());
      std::ofstream(bin / installed) << "module";
    }
    EXPECT_EQ(app::FindEditorModule(bin.string()), (bin / c.found).lexically_normal().string())
        << "beside: " << c.beside << ", installed: " << c.inInstalledTree;
  }
}

TEST_F(MainWindowTest, ExitEndsTheRunLikeTheCloseBox) {
  const std::string module = ModulePath();
  for (bool byMenu : {true, false}) {
    testsupport::TempWorkingDir folder;
    bool asked = false;
    Ui().SetIdleHook([&] {
      if (asked || !Ui().IsWindowOpen(kMainWindow)) return;
      asked = true;
      if (byMenu) {
        Ui().ChooseMenuItem(kMenuExit);
      } else {
        Ui().RequestClose(kMainWindow);
      }
    });
    EXPECT_EQ(app::RunApplication(module), 0);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(Ui().IsWindowOpen(kMainWindow)) << "by menu: " << byMenu;
    Ui().SetIdleHook(nullptr);
  }
}

TEST_F(MainWindowTest, StartUpReadsTheSettingsFileOrMakesIt) {
  const std::string module = ModulePath();
  struct Case {
    const char* file;  // nullptr: none
    const char* title;
  } cases[] = {
      {nullptr, "ZARMEK-Сделано в деревне! (Программатор для К573РФ5/К573РФ2/М2716)"},
      {"; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = no\r\n", "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"},
      {"[NTEXT]\nNTEXT1=Yes\n", "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"},
  };
  for (const Case& c : cases) {
    testsupport::TempWorkingDir folder;
    if (c.file) std::ofstream("ParameterKEMZAR.inf", std::ios::binary) << c.file;
    std::string title;
    testsupport::OperatorScript script;
    script.Then([&] {
      title = Ui().WindowTitle(kMainWindow);
      Ui().ChooseMenuItem(kMenuExit);
    });
    EXPECT_EQ(app::RunApplication(module), 0);
    EXPECT_EQ(title, c.title);
    std::ifstream file("ParameterKEMZAR.inf", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(bytes, c.file ? c.file : "; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = yes\r\n");
  }
}

}  // namespace
