// The command line's step log and waits: plain final lines where standard
// error is no terminal, the line under way written over in place with its
// bar on one, only the failing line when quiet; and the no-progress counter
// ticked once per full second of the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "link/link.h"
#include "link/serial_link.h"
#include "operations/operations.h"
#include "tests/link/link_fixture.h"

namespace {

using cli::Console;
using namespace std::chrono_literals;

struct Captured {
  std::string text;
  Console::Output Output(bool terminal, bool quiet) {
    return {[this](const std::string& part) { text += part; }, terminal, quiet, true, {}, {}};
  }
};

// A terminal's screen as the text written to it leaves it: characters in
// rows of `columns` cells, a character past the last cell wrapping onto the
// next row; a carriage return, a line feed, and "\033[K" (erase to the end
// of the row) where the terminal takes sequences, shown as text where not.
struct Screen {
  Screen(std::size_t width, bool sequences) : columns(width), escapeSequences(sequences) {}
  std::size_t columns;
  bool escapeSequences;
  std::vector<std::u32string> rows{U""};
  std::size_t row = 0, column = 0;
  std::string pending;  // a UTF-8 character's bytes so far

  void Put(char32_t character) {
    if (column == columns) {
      ++row;
      column = 0;
    }
    if (rows.size() <= row) rows.resize(row + 1);
    if (rows[row].size() <= column) rows[row].resize(column + 1, U' ');
    rows[row][column++] = character;
  }
  void Write(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char byte = text[i];
      if (byte == '\r') {
        column = 0;
      } else if (byte == '\n') {
        ++row;
        column = 0;
        if (rows.size() <= row) rows.resize(row + 1);
      } else if (byte == 0x1B && escapeSequences && text.compare(i, 3, "\033[K") == 0) {
        if (rows[row].size() > column) rows[row].resize(column);
        i += 2;
      } else if (byte < 0x80) {
        Put(byte);
      } else {
        pending += char(byte);
        const unsigned char lead = pending[0];
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (pending.size() == length) {
          char32_t code = lead & (0x7F >> length);
          for (std::size_t k = 1; k < length; ++k) code = code << 6 | (pending[k] & 0x3F);
          pending.clear();
          Put(code);
        }
      }
    }
  }
  // The rows as UTF-8, blanks at their ends cut, the empty last one dropped.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (std::u32string cells : rows) {
      while (!cells.empty() && cells.back() == U' ') cells.pop_back();
      std::string text;
      for (char32_t c : cells) {
        if (c < 0x80) {
          text += char(c);
        } else if (c < 0x800) {
          text += char(0xC0 | c >> 6), text += char(0x80 | (c & 0x3F));
        } else {
          text += char(0xE0 | c >> 12), text += char(0x80 | (c >> 6 & 0x3F)), text += char(0x80 | (c & 0x3F));
        }
      }
      shown.push_back(text);
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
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

// The screen of each kind of terminal through a read with a message in the
// middle: the line under way is drawn over in place and never wraps (a
// wrapped line leaves its first rows behind at every redraw), by the erase
// sequence where the terminal takes it and by a carriage return and blanks
// where not (there no escape byte is written at all), so that the screen
// ends with the final lines alone.
// A locale whose encoding lacks the Cyrillic letters shows each as two
// Latin ones (as "Ч" shows as "Ch"): the line is measured as shown.
std::string SpelledInLatin(std::string_view text) {
  std::string shown;
  for (unsigned char byte : text) {
    if (byte < 0x80) shown += static_cast<char>(byte);
    if (byte >= 0xC0) shown += "xy";
  }
  return shown;
}

TEST(Console, EachTerminalEndsShowingTheFinalLinesAlone) {
  const struct {
    bool escapeSequences;
    std::size_t columns;
    bool spelledInLatin;
  } terminals[] = {{true, 80, false},  {false, 80, false}, {true, 40, false}, {false, 40, false},
                   {false, 24, false}, {true, 120, false}, {true, 40, true},  {false, 40, true}};
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(std::to_string(terminal.columns) +
                 (terminal.escapeSequences ? " columns, sequences" : " columns") +
                 (terminal.spelledInLatin ? ", spelled in Latin" : ""));
    Screen screen{terminal.columns, terminal.escapeSequences};
    std::string written;
    const auto spelled = [&](const std::string& text) {
      return terminal.spelledInLatin ? SpelledInLatin(text) : text;
    };
    Console console(
        {[&](const std::string& part) { written += spelled(part), screen.Write(spelled(part)); }, true, false,
         terminal.escapeSequences, [&] { return int(terminal.columns); },
         terminal.spelledInLatin ? SpelledInLatin : std::function<std::string(std::string_view)>()});
    console.AddLine(0, operations::kSearching);
    console.WriteOverLine(0, operations::kCaught);
    console.AddLine(1, "Чтение микросхемы");
    console.SetProgressMaximum(4096);
    console.ShowPhaseText("Ну, понеслась родимая…");
    std::size_t lineRow = 1;
    for (int value = 1; value <= 4096; ++value) {
      console.SetProgressValue(value);
      if (value == 3000) {
        console.Error("помеха");
        lineRow = 2;
      }
      ASSERT_EQ(screen.row, lineRow) << "the line under way wrapped at " << value;
      ASSERT_LT(screen.column, terminal.columns) << value;
      if (value == 2048) {
        const std::string shown = screen.Shown().at(1);
        EXPECT_EQ(shown.rfind(spelled("Чтение микросхемы"), 0), 0u) << shown;
        EXPECT_NE(shown.find("50%"), std::string::npos) << shown;
      }
    }
    console.SetProgressValue(0);
    console.ShowPhaseText("");
    console.WriteOverLine(1, "Чтение завершено!");
    console.AddLine(2, operations::kDone);
    console.Finish(false);
    std::vector<std::string> expected = {"Программатор пойман", "zarmek-cli: помеха", "Чтение завершено!",
                                         "Делов та!"};
    std::transform(expected.begin(), expected.end(), expected.begin(), spelled);
    EXPECT_EQ(screen.Shown(), expected);
    EXPECT_EQ(written.find('\033') != std::string::npos, terminal.escapeSequences);
  }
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

// A notice that comes while the search's line is under way is written at
// once, quiet or not, above that line, which stays under way and is written
// over by its outcome afterwards; a quiet console's failing lines do not
// repeat it.
TEST(Console, ANoticeIsWrittenAtOnceAboveTheLineUnderWay) {
  const std::string notice = "COM33: открыт без своего файла блокировки";
  struct Case {
    bool terminal;
    bool quiet;
    bool found;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {false, false, true, {notice, operations::kCaught}},
      {true, false, true, {notice, operations::kCaught}},
      {false, true, true, {notice}},
      {true, true, true, {notice}},
      {false, false, false, {notice, operations::kNotFound, "COM33: не отвечает"}},
      {true, true, false, {notice, operations::kNotFound, "COM33: не отвечает"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal" : "pipe") + (c.quiet ? ", quiet" : "") +
                 (c.found ? ", found" : ", not found"));
    Screen screen{80, true};
    Console console(
        {[&](const std::string& part) { screen.Write(part); }, c.terminal, c.quiet, true, {}, {}});
    console.AddLine(0, operations::kSearching);
    console.AddNotice(1, notice);
    ASSERT_EQ(screen.Shown().at(0), notice);
    console.WriteOverLine(0, c.found ? operations::kCaught : operations::kNotFound);
    if (!c.found) console.AddLine(2, "COM33: не отвечает");
    console.Finish(!c.found);
    EXPECT_EQ(screen.Shown(), c.shown);
  }
  // As every line, in the text the stream shows.
  std::string written;
  Console shown({[&](const std::string& part) { written += part; },
                 false,
                 false,
                 true,
                 {},
                 [](std::string_view text) { return "[" + std::string(text) + "]"; }});
  shown.AddLine(0, operations::kSearching);
  shown.AddNotice(1, "COM33: notice");
  EXPECT_EQ(written, "[COM33: notice]\n");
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
  // A wait is a real wait while no tick falls within it...
  now += 500ms;  // the next tick at 6000 ms
  const auto started = std::chrono::steady_clock::now();
  console.Wait(20, {});
  EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
  EXPECT_EQ(consoleLink.NoProgressTicks(), 5);
  // ...and ends at the clock's tick, which it counts, so that the link
  // sees it at once.
  now += 500ms;
  console.Wait(programmer_link::kNoProgressTimerPeriodMs, {});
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
