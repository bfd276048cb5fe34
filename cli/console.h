// The command line's side of the link and of the step log: its waits sleep
// on the device's input (and on the termination input) instead of a window
// system, its clock ticks the no-progress counter once a second of real
// time, and the step log's lines and the progress go to one text stream
// (standard error). On a terminal the line under way is drawn with a
// progress bar and written over in place, by an escape sequence where the
// terminal takes them and by a carriage return and blanks where it does
// not, never wider than the terminal (a wrapped line could not be written
// over); anywhere else each line is written once it is final, plain, with
// no carriage return or escape.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link.h"
#include "link/link_host.h"
#include "operations/operations.h"

namespace cli {

class Console : public programmer_link::LinkHost, public operations::StepLog {
 public:
  using Clock = std::chrono::steady_clock;
  struct Output {
    std::function<void(const std::string&)> write;  // text as it is to appear
    bool terminal = false;
    bool quiet = false;  // only errors
    // On a terminal: whether it erases a line by "\033[K".
    bool escapeSequences = true;
    // On a terminal: its width in columns now, 0 when unknown.
    std::function<int()> columns;
    // The text as `write` will show it, where that differs (a locale whose
    // encoding lacks some of its characters): what a line is measured by.
    std::function<std::string(std::string_view)> shown;
  };
  // A clock for tests; the steady clock by default.
  using Now = std::function<Clock::time_point()>;

  explicit Console(Output output, Now now = Clock::now);

  // The link whose no-progress counter the clock ticks; the time of the
  // ticks counts from here.
  void Attach(programmer_link::Link& link);

  // ---- LinkHost
  void Wait(int milliseconds, std::span<const os::InputToWatch> watched) override;
  void ShowPhaseText(const std::string& text) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressValue(int value) override;
  void ShowImageRead() override {}

  // ---- StepLog
  void AddLine(int line, const std::string& text) override;
  void WriteOverLine(int line, const std::string& text) override;
  // Written at once, quiet or not (it tells what protects the port less than
  // usual), above the line under way, which stays under way.
  void AddNotice(int line, const std::string& text) override;

  // Writes the line under way as final. A quiet console writes only when
  // the operation failed (`failed`), and only the error: the line last
  // written over (the outcome that ended it) and the lines added after it
  // (why no programmer was found).
  void Finish(bool failed);
  // A message of the program's own (a file that cannot be read, a signal).
  void Error(const std::string& text);
  void Note(const std::string& text);

  // Ticks the counter for every full second since the last tick.
  void TickClock();

 private:
  void Draw();
  void EndLineUnderWay();
  std::string Shown(const std::string& text) const;
  // What takes the terminal's line back to its start, empty: the erase
  // sequence, or a carriage return, blanks over what was drawn and another.
  std::string EraseDrawn() const;
  // The line under way with its bar, as wide as the terminal lets it be.
  std::string FittedLine() const;

  Output output_;
  Now now_;
  programmer_link::Link* link_ = nullptr;
  Clock::time_point lastTick_;
  bool lineUnderWay_ = false;
  std::string line_;
  std::vector<std::string> lines_;  // the log so far, for a quiet one's error
  std::vector<bool> written_;       // for each: written already, as a notice is
  std::size_t lastOutcome_ = 0;     // the line last written over
  std::string phase_;
  int maximum_ = 0;
  int value_ = 0;
  int drawnCells_ = -1;         // the bar as last drawn: full cells, or -1
  bool drawn_ = false;          // something is on the terminal's current line
  std::size_t drawnWidth_ = 0;  // its width in characters
};

}  // namespace cli
