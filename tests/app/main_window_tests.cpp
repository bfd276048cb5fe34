// Start-up, the main window's set-up and the main loop's dispatch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/application_state.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "dialogs/toolkit_link_host.h"
#include "emulator/programmer_device.h"
#include "image/hex_view.h"
#include "link/link.h"
#include "objects/objects.h"
#include "settings/title_caption.h"
#include "tests/support/fake_port.h"
#include "tests/support/fresh_state.h"
#include "tests/support/operator_script.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"
#include "tests/support/temp_dir.h"
#include "toolkit/editor.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::EventKind;
using toolkit::Probe;
using toolkit::Ui;
using namespace objects;  // object numbers

std::string ModulePath() {
  const char* build = std::getenv("ZARMEK_BUILD_DIR");
  return std::filesystem::absolute(std::string(build ? build : ".") + "/" + toolkit::kEditorModuleFileName)
      .string();
}

class MainWindowTest : public testsupport::FreshStateTest {
 protected:
  void TearDown() override {
    Probe().SetIdleHook(nullptr);
    EXPECT_TRUE(testsupport::Requesters().Exhausted());
  }

  app::ApplicationState state_;
  testsupport::OwnedFakePorts ports_;
  dialogs::ToolkitLinkHost host_{state_.image};
  programmer_link::Link link_{*ports_, host_, state_.image};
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
  state_.titleCaption = "Yes";
  state_.image.fill(0x00);
  ASSERT_TRUE(app::SetUpMainWindow(state_));
  auto probe = Probe();
  EXPECT_EQ(probe.WindowTitle(kMainWindow), "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)");
  int geometry[4];
  ASSERT_TRUE(probe.GadgetGeometry(kOpenButton, geometry));
  EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{610, 80, 97, 30}));
  ASSERT_TRUE(probe.GadgetGeometry(kStartButton, geometry));
  EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{610, 150, 97, 30}));
  EXPECT_EQ(probe.ToolTip(kStartButton), "Начните работу с нажатия не этой кнопки.");
  EXPECT_TRUE(probe.ImageExists(kOpenButtonImage));
  EXPECT_TRUE(probe.ImageExists(kStartButtonImage));
  EXPECT_EQ(probe.StatusText(kStatusBar, 0), "");
  EXPECT_TRUE(probe.GadgetExists(kHexView));
  image::ChipBytes erased;
  erased.fill(0xFF);
  EXPECT_EQ(state_.image, erased);
  EXPECT_EQ(testsupport::Editor().text, image::FormatHexDump(erased));
  EXPECT_TRUE(testsupport::Editor().readOnly);
}

TEST_F(MainWindowTest, EveryMenuItemIsThere) {
  ASSERT_TRUE(app::SetUpMainWindow(state_));
  for (int item : {kMenuOpen, kMenuSaveAs, kMenuExit, kMenuSettings}) {
    EXPECT_TRUE(Probe().ChooseMenuItem(item)) << item;
    toolkit::Event event = Ui().WaitEvent(0);
    EXPECT_EQ(event.kind, EventKind::Menu);
    EXPECT_EQ(event.source, item);
  }
}

// What the operator sees while a command of the main window runs: a file
// requester the command shows, or the dialog it opens as window 1.
struct Sight {
  enum Kind { OpenRequester, SaveRequester, Window1 } kind;
  std::string title;
  bool operator==(const Sight&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sight& sight) {
  const char* kinds[] = {"open requester", "save requester", "window 1"};
  return out << kinds[sight.kind] << " \"" << sight.title << "\"";
}

std::vector<Sight> SightsNow() {
  std::vector<Sight> sights;
  for (const testsupport::RequesterCall& call : testsupport::Requesters().Calls()) {
    if (call.kind == testsupport::RequesterCall::OpenFile)
      sights.push_back({Sight::OpenRequester, call.title});
    if (call.kind == testsupport::RequesterCall::SaveFile)
      sights.push_back({Sight::SaveRequester, call.title});
  }
  if (Probe().IsWindowOpen(kDialogWindow))
    sights.push_back({Sight::Window1, Probe().WindowTitle(kDialogWindow)});
  return sights;
}

// Each item chosen in the running main loop, as the operator would: what it
// shows (a requester, answered with cancel; a dialog, closed by its close
// box), and whether the loop then waits for the next command.
TEST_F(MainWindowTest, ChoosingEachItemRunsItsCommandInTheMainLoop) {
  testsupport::TempWorkingDir folder;  // the settings dialog reads its file here
  struct Case {
    const char* item;
    EventKind kind;
    int source;
    std::optional<Sight> shows;
    bool loopGoesOn;
  };
  const Case cases[] = {
      {"Открыть", EventKind::Menu, kMenuOpen, Sight{Sight::OpenRequester, "Открыть файл"}, true},
      {"the open button", EventKind::Gadget, kOpenButton, Sight{Sight::OpenRequester, "Открыть файл"}, true},
      {"Сохранить как", EventKind::Menu, kMenuSaveAs, Sight{Sight::SaveRequester, "Сохранение"}, true},
      {"Настройки", EventKind::Menu, kMenuSettings, Sight{Sight::Window1, "ZARMEK-Настройки"}, true},
      {"the start button", EventKind::Gadget, kStartButton, Sight{Sight::Window1, "ZARMEK"}, true},
      {"Выход", EventKind::Menu, kMenuExit, std::nullopt, false},
  };
  ASSERT_TRUE(app::SetUpMainWindow(state_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    testsupport::Requesters().Reset();
    if (c.shows && c.shows->kind == Sight::OpenRequester) testsupport::Requesters().AnswerOpenFile("");
    if (c.shows && c.shows->kind == Sight::SaveRequester) testsupport::Requesters().AnswerSaveFile("");
    std::vector<Sight> seen;
    testsupport::OperatorScript script;
    script
        .Then([&] {
          ASSERT_TRUE(c.kind == EventKind::Menu ? Probe().ChooseMenuItem(c.source) : Probe().Click(c.source));
        })
        // The next wait: the dialog's own, or the main loop's once a
        // requester's command is done.
        .Then([&] {
          seen = SightsNow();
          if (Probe().IsWindowOpen(kDialogWindow)) Probe().RequestClose(kDialogWindow);
        })
        .Then([] { Probe().ChooseMenuItem(kMenuExit); });
    app::RunMainLoop(app::MainWindowCommands(state_, link_));
    EXPECT_EQ(seen, c.shows ? std::vector<Sight>{*c.shows} : std::vector<Sight>{});
    EXPECT_EQ(script.Done(), c.loopGoesOn) << "the loop went on to the last step";
    EXPECT_TRUE(testsupport::Requesters().Exhausted());
  }
}

// What a compare in the start button's dialog leaves marked in the hex view
// once the dialog closes, for an erased image and a chip: exactly the digits
// of the bytes that differ, each line's run in one stretch (line k starts at
// 72 k, its digits 6 further on).
TEST_F(MainWindowTest, ACompareMarksExactlyTheDifferingBytes) {
  using Ranges = std::vector<std::pair<int, int>>;
  Ranges everyLine;
  for (int k = 0; k < 64; ++k) everyLine.emplace_back(72 * k + 6, 64);
  image::ChipBytes oneByte = image::ErasedImage();
  oneByte[0x123] = 0xEF;
  image::ChipBytes stuckD7;  // data line D7 stuck at 0
  stuckD7.fill(0x7F);
  const struct {
    const char* what;
    image::ChipBytes chip;
    Ranges marked;
  } cases[] = {
      {"one byte", oneByte, {{9 * 72 + 6 + 3 * 2, 2}}},
      {"a stuck bit across all addresses", stuckD7, everyLine},
      {"none", image::ErasedImage(), {}},
  };
  emulator::ProgrammerDevice device;
  ports_->AddPort("COM3", &device);
  ports_->SetIdlePollHook([this] { link_.NoProgressTick(); });
  ASSERT_TRUE(app::SetUpMainWindow(state_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    device.Chip().Load(c.chip);
    testsupport::OperatorScript script;
    script.Then([] { ASSERT_TRUE(Probe().Click(kCompareButton)); }).Then([] {
      Probe().RequestClose(kDialogWindow);
    });
    app::RunProgrammerCommand(link_);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(testsupport::Editor().MarkedRanges(), c.marked);
  }
}

// The start button's dialog, as the operator runs it: a compare that finds
// the chip other than the image leaves those bytes marked in the hex view
// once the dialog is closed; a file with a bad record changes nothing, the
// marks included; a file that loads takes them with the old text.
TEST_F(MainWindowTest, ACompareMarksTheDifferingBytesUntilTheNextLoad) {
  using Ranges = std::vector<std::pair<int, int>>;
  testsupport::TempWorkingDir folder;
  emulator::ProgrammerDevice device;
  ports_->AddPort("COM3", &device);
  ports_->SetIdlePollHook([this] { link_.NoProgressTick(); });
  ASSERT_TRUE(app::SetUpMainWindow(state_));
  image::ChipBytes chip = image::ErasedImage();
  chip[5] = 0x00;
  chip[6] = 0x00;
  chip[40] = 0x7F;
  device.Chip().Load(chip);
  std::ofstream(folder.File("bad.hex")) << ":0100000042BD\n:0100010043BC\n:00000001FF\n";  // line 2's sum
  std::ofstream(folder.File("good.hex")) << ":0100000042BD\n:00000001FF\n";
  testsupport::Requesters().AnswerOpenFile(folder.File("bad.hex"));
  testsupport::Requesters().AnswerMessageBox(toolkit::IdOk);
  testsupport::Requesters().AnswerOpenFile(folder.File("good.hex"));

  Ranges afterCompare, afterBadFile, afterGoodFile;
  bool viewErasedAfterBadFile = false;
  testsupport::OperatorScript script;
  script.Then([] { ASSERT_TRUE(Probe().Click(kStartButton)); })
      .Then([] { ASSERT_TRUE(Probe().Click(kCompareButton)); })
      .Then([] { Probe().RequestClose(kDialogWindow); })
      .Then([&] {
        afterCompare = testsupport::Editor().MarkedRanges();
        ASSERT_TRUE(Probe().Click(kOpenButton));
      })
      .Then([&] {
        afterBadFile = testsupport::Editor().MarkedRanges();
        viewErasedAfterBadFile = testsupport::Editor().text == image::FormatHexDump(image::ErasedImage());
        ASSERT_TRUE(Probe().Click(kOpenButton));
      })
      .Then([&] {
        afterGoodFile = testsupport::Editor().MarkedRanges();
        Probe().ChooseMenuItem(kMenuExit);
      });
  app::RunMainLoop(app::MainWindowCommands(state_, link_));
  EXPECT_TRUE(script.Done());
  // Bytes 5 and 6 on line 0 in one stretch, byte 40 on line 1.
  EXPECT_EQ(afterCompare, (Ranges{{16, 4}, {94, 2}}));
  EXPECT_EQ(afterBadFile, afterCompare);
  EXPECT_TRUE(viewErasedAfterBadFile);
  ASSERT_EQ(testsupport::Requesters().Calls().size(), 3u);
  EXPECT_EQ(testsupport::Requesters().Calls()[1].text, "Ошибка в строке 2: неверная контрольная сумма.");
  EXPECT_EQ(afterGoodFile, Ranges{});
  EXPECT_EQ(state_.image[0], 0x42);
  EXPECT_TRUE(testsupport::Editor().text == image::FormatHexDump(state_.image));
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
  for (toolkit::Event event : {toolkit::Event{EventKind::Gadget, 2}, toolkit::Event{EventKind::Menu, 2},
                               toolkit::Event{EventKind::Gadget, 19}, toolkit::Event{EventKind::Menu, 19},
                               toolkit::Event{EventKind::Menu, 21}, toolkit::Event{EventKind::Gadget, 2}})
    Probe().PostEvent(event);
  app::RunMainLoop(commands);
  EXPECT_EQ(ran, (std::vector<int>{2, 19}));
  // The event after "Выход" is left for whoever waits next.
  EXPECT_EQ(ui.WaitEvent(0).source, 2);

  ran.clear();
  Probe().PostEvent({EventKind::Close, 0});
  Probe().PostEvent({EventKind::Gadget, 2});
  app::RunMainLoop(commands);
  EXPECT_TRUE(ran.empty());
  ui.WaitEvent(0);
}

TEST_F(MainWindowTest, WithoutTheEditorModuleOnlyTheBoxIsShown) {
  testsupport::TempWorkingDir folder;
  testsupport::Requesters().AnswerMessageBox(toolkit::IdOk);
  EXPECT_EQ(app::RunApplication(folder.File("absent.so"), *ports_), 0);
  const auto& calls = testsupport::Requesters().Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Ошибка");
  EXPECT_EQ(calls[0].text,
            "Отсутствует файл Scintilla.dll. Он должен находиться в одной папке с исполняемым "
            "файлом.");
  EXPECT_EQ(calls[0].flags, toolkit::MbIconError);
  EXPECT_FALSE(Probe().IsWindowOpen(kMainWindow));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Where the module is looked for, from the executable's folder bin/: a
// build tree keeps it beside the executable, an installed tree in its
// private library folder; the one beside wins, and without either the path
// beside is given, whose load fails into the box above.
TEST(EditorModule, FoundBesideTheExecutableOrInTheInstalledTree) {
  namespace fs = std::filesystem;
  const fs::path module = toolkit::kEditorModuleFileName;
  const fs::path installed = fs::path(app::kInstalledModuleFolder) / module;
#ifdef _WIN32
  // Windows programs keep their DLLs beside them, installed or not.
  EXPECT_STREQ(app::kInstalledModuleFolder, ".");
#else
  EXPECT_EQ(fs::path(app::kInstalledModuleFolder).begin()->string(), "..")
      << "relative to the executable, never a path fixed at build time: " << app::kInstalledModuleFolder;
#endif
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
    Probe().SetIdleHook([&] {
      if (asked || !Probe().IsWindowOpen(kMainWindow)) return;
      asked = true;
      if (byMenu) {
        Probe().ChooseMenuItem(kMenuExit);
      } else {
        Probe().RequestClose(kMainWindow);
      }
    });
    EXPECT_EQ(app::RunApplication(module, *ports_), 0);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(Probe().IsWindowOpen(kMainWindow)) << "by menu: " << byMenu;
    Probe().SetIdleHook(nullptr);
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
      title = Probe().WindowTitle(kMainWindow);
      Probe().ChooseMenuItem(kMenuExit);
    });
    EXPECT_EQ(app::RunApplication(module, *ports_), 0);
    EXPECT_EQ(title, c.title);
    std::ifstream file("ParameterKEMZAR.inf", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(bytes, c.file ? c.file : "; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = yes\r\n");
  }
}

}  // namespace
