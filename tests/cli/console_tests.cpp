// The command line's step log and waits: plain final lines where standard
// error is no terminal, the line under way written over in place with its
// bar on one, only the failing line when quiet; and the no-progress counter
// ticked once per full second of the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "cli/console.h"
#include "link/link.h"
#include "operations/operations.h"
#include "tests/link/link_fixture.h"

namespace {

using cli::Console;
using namespace std::chrono_literals;

struct Captured {
  std::string text;
  Console::Output Output(bool terminal, bool quiet) {
    return {[this](const std::string& part) { text += part; }, terminal, quiet};
  }
};

// What a successful read does to its log and its progress.
void ReadSteps(Console& console, bool fail = false) {
  console.AddLine(0, operations::kSearching);
  console.WriteOverLine(0, operations::kCaught);
  console.AddLine(1, "Чтение микросхемы");
  console.SetProgressMaximum(4096);
  console.ShowPhaseText("Ну, понеслась родимая…");
  for (int value = 1; value <= 4096; ++value) console.SetProgressValue(value);
  console.SetProgressValue(0);
  console.ShowPhaseText("");
  console.WriteOverLine(1, fail ? operations::kCorrupted : "Чтение завершено!");
  if (!fail) console.AddLine(2, operations::kDone);
  console.Finish(fail);
}

TEST(Console, InAPipeEachLineOnceFinalAndPlain) {
  Captured out;
  Console console(out.Output(false, false));
  ReadSteps(console);
  EXPECT_EQ(out.text, "Программатор пойман\nЧтение завершено!\nДелов та!\n");
}

TEST(Console, OnATerminalTheLineUnderWayIsWrittenOverWithItsBar) {
  Captured out;
  Console console(out.Output(true, false));
  ReadSteps(console);
  EXPECT_NE(out.text.find("\r\033[KЧтение микросхемы  Ну, понеслась родимая… [" + std::string(16, '#') +
                          std::string(16, '.') + "] 50%"),
            std::string::npos);
  EXPECT_NE(out.text.find("] 100%"), std::string::npos);
  // Redrawn per percent, not per byte.
  std::size_t draws = 0;
  for (std::size_t at = out.text.find("\r\033[K"); at != std::string::npos;
       at = out.text.find("\r\033[K", at + 1))
    ++draws;
  EXPECT_LT(draws, 150u);
  // Each line ends final, and the last text on the screen is the last line.
  EXPECT_NE(out.text.find("\r\033[KПрограмматор пойман\n"), std::string::npos);
  EXPECT_NE(out.text.find("\r\033[KЧтение завершено!\n"), std::string::npos);
  EXPECT_EQ(out.text.substr(out.text.size() - std::string("Делов та!\n").size()), "Делов та!\n");
}

TEST(Console, QuietShowsOnlyTheFailingLineAndErrors) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    Captured ok, failed;
    Console good(ok.Output(terminal, true)), bad(failed.Output(terminal, true));
    ReadSteps(good);
    ReadSteps(bad, true);
    EXPECT_EQ(ok.text, "");
    EXPECT_EQ(failed.text, "Микросхема памяти испорчена\n");
    bad.Note("not shown");
    bad.Error("shown");
    EXPECT_EQ(failed.text, "Микросхема памяти испорчена\nzarmek-cli: shown\n");
  }
}

class ConsoleClockTest : public linktest::LinkTest {};

TEST_F(ConsoleClockTest, TicksOncePerFullSecondOfTheClock) {
  Console::Clock::time_point now{};
  Captured out;
  Console console(out.Output(false, false), [&] { return now; });
  programmer_link::Link consoleLink(*ports, console, image);
  console.Attach(consoleLink);
  const struct {
    std::chrono::milliseconds at;
    int ticks;
  } steps[] = {{999ms, 0}, {1000ms, 1}, {1500ms, 1}, {4999ms, 4}, {5000ms, 5}, {5000ms, 5}};
  for (const auto& step : steps) {
    now = Console::Clock::time_point{} + step.at;
    console.TickClock();
    EXPECT_EQ(consoleLink.NoProgressTicks(), step.ticks) << step.at.count() << " ms";
  }
  // A wait is a real wait, and ticks as it ends.
  now += 1000ms;
  const auto started = std::chrono::steady_clock::now();
  console.Wait(20, {});
  EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
  EXPECT_EQ(consoleLink.NoProgressTicks(), 6);
}

// The whole read through the shared operations, the device on the fake
// port, the console's clock ticking by hand on empty polls.
TEST_F(ConsoleClockTest, AnOperationWritesTheDialogsLines) {
  ports->AddPort("COM3", &device);
  Captured out;
  Console console(out.Output(false, false));
  programmer_link::Link consoleLink(*ports, console, image);
  console.Attach(consoleLink);
  ports->SetIdlePollHook([&] { consoleLink.NoProgressTick(); });
  operations::RunOperation(operations::OperationOf(operations::OperationKind::BlankCheck), consoleLink,
                           console, {"COM3"});
  console.Finish(consoleLink.OperationStatus() != objects::StatusOk);
  EXPECT_EQ(out.text, "Программатор пойман\nМикросхема полностью стерта!\nДелов та!\n");
  out.text.clear();
  operations::RunOperation(operations::OperationOf(operations::OperationKind::Read), consoleLink, console,
                           {"COM9"});
  console.Finish(true);
  EXPECT_EQ(out.text, "Программатор не найден\nCOM9: нет такого устройства\n");
  EXPECT_EQ(consoleLink.OperationStatus(), objects::StatusNoAnswer);
  // Quiet, the whole error: the outcome and why.
  Captured quiet;
  Console quietConsole(quiet.Output(false, true));
  programmer_link::Link quietLink(*ports, quietConsole, image);
  quietConsole.Attach(quietLink);
  ports->AddHeldPort("COM4");
  operations::RunOperation(operations::OperationOf(operations::OperationKind::Read), quietLink, quietConsole,
                           {"COM4"});
  quietConsole.Finish(true);
  EXPECT_EQ(quiet.text.rfind("Программатор не найден\nCOM4", 0), 0u) << quiet.text;
  EXPECT_EQ(std::count(quiet.text.begin(), quiet.text.end(), '\n'), 2);
}

}  // namespace
