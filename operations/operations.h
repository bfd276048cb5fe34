// The four device operations, each a fixed chain of stages: the search for
// the programmer, then one transaction (three for programming), every stage
// adding its line to a step log when it starts and writing its outcome over
// that line when it ends; the first stage that does not end with StatusOk
// ends the operation. The texts are the step log's own. The programmer
// dialog shows the log in its list, the command line on its standard error.
#pragma once

#include <string>
#include <vector>

#include "link/link.h"
#include "operations/differences.h"

namespace operations {

inline constexpr const char* kSearching = "Поиск программатора";
inline constexpr const char* kNotFound = "Программатор не найден";
inline constexpr const char* kCaught = "Программатор пойман";
inline constexpr const char* kNoAnswer = "Программатор не отвечает";
inline constexpr const char* kCorrupted = "Микросхема памяти испорчена";
inline constexpr const char* kDone = "Делов та!";
inline constexpr const char* kNoSerialPorts = "Последовательных портов нет";

enum class OperationKind { Program, Read, Compare, BlankCheck };

// One stage: the line it adds when it starts, its transaction, the text
// written over that line for each outcome (nullptr: the line stays as it
// was added), and what its dump judges the chip for: after a mismatch the
// lines of DifferenceLines follow the outcome's.
struct Stage {
  const char* started;
  void (programmer_link::Link::*transaction)();
  const char* ok;
  const char* noAnswer;
  const char* mismatch;
  const char* unstable;
  Judgement judgement;
};

struct Operation {
  OperationKind kind;
  std::vector<Stage> stages;
  std::vector<const char*> closingLines;  // added after the last stage's success
};

const std::vector<Operation>& Operations();
const Operation& OperationOf(OperationKind kind);

// The text a stage writes over its line for a status; nullptr for none.
const char* Outcome(const Stage& stage, programmer_link::Status status);

// Where an operation writes its lines, numbered from 0 in the order added.
class StepLog {
 public:
  virtual ~StepLog() = default;
  virtual void AddLine(int line, const std::string& text) = 0;
  virtual void WriteOverLine(int line, const std::string& text) = 0;
  // A line that is final as it comes and is never written over, added while
  // the line before it is still under way (the search's, which its outcome
  // writes over later): a log that writes only final lines writes it at once.
  virtual void AddNotice(int line, const std::string& text) { AddLine(line, text); }
};

// The search: FindProgrammer, or (given a port name) FindProgrammerAt.
struct Search {
  std::string portName;  // "": the whole search
};

// Why a search found no programmer: one line per port that is there and
// why it was passed over ("COM33 (/dev/ttyUSB0): нет прав на открытие; ..."),
// or kNoSerialPorts when there is none.
std::vector<std::string> WhyNotFound(const std::vector<programmer_link::PortOutcome>& outcomes);

// What protects a port less than usual that the search has just opened
// (os::PortFailure's withoutLock and unseenProcesses), in one line with the
// protection it still has: "COM33 (/dev/ttyUSB0): открыт без своего файла
// блокировки (...); от других программ порт защищают только flock и флаг
// исключительного доступа".
std::string OpenedNotice(const std::string& portName, const os::PortFailure& opened);

// Runs the search and writes its outcome over line 0, followed, when it
// found nothing, by the lines of WhyNotFound; true when the programmer was
// caught. Each port it opens with less protection than usual gets the line
// of OpenedNotice as a notice before its handshake, after line 0.
bool RunSearch(programmer_link::Link& link, StepLog& log, const Search& search = {});

// How an operation ended: whether the search caught the programmer, and
// the stage that ended it (the last when every stage passed; nullptr when
// none ran).
struct OperationEnd {
  bool caught = false;
  const Stage* stage = nullptr;
};

// Runs the operation on the link: line 0 for the search, then the stages.
// Leaves the last stage's outcome in the link's OperationStatus (that of
// the search when it found nothing).
OperationEnd RunOperation(const Operation& operation, programmer_link::Link& link, StepLog& log,
                          const Search& search = {});

}  // namespace operations
