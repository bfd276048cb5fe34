#include "link/discovery.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/link.h"
#include "link/link_host.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/com_name.h"
#include "os/serial_ports.h"
#include "os/termination.h"

namespace programmer_link {

namespace {
constexpr int kPort = objects::kProgrammerPort;
}  // namespace

std::string ComPortName(int number) { return os::ComName(number); }

void Link::IdentifyProgrammer() {
  identifyAnswered_ = false;
  identifyOutOfStep_ = false;
  SendCommandByte(CmdIdentify);
  SetNoProgressTicks(0);
  ReceiveLoop([this](std::uint8_t answer) {
    identifyAnswered_ = true;
    SetOperationStatus(answer == IdentifyReply ? StatusOk : StatusNoAnswer);
    return Exchange::Ends;
  });
  // Two or more bytes at once are never read (the exchange waits out its
  // time-out), yet the device did answer: not in step, so not a programmer.
  identifyOutOfStep_ = !identifyAnswered_ && waitingAtTimeOut_ > 1;
}

PortOutcome::Kind Link::FailedHandshake() const {
  if (identifyOutOfStep_) return PortOutcome::Kind::OutOfStep;
  return identifyAnswered_ ? PortOutcome::Kind::NotAProgrammer : PortOutcome::Kind::Silent;
}

void Link::TellOpened(const std::string& portName, const os::PortFailure& opened) {
  if (opened.kind != os::PortFailureKind::None || !openedNotice_) return;
  if (opened.withoutLock || opened.unseenProcesses > 0) openedNotice_(portName, opened);
}

// A name that stands for no device (most of them), or a port set that
// gives no reason, leaves nothing to tell.
void Link::NoteOutcome(PortOutcome::Kind kind, const os::PortFailure& failure) {
  if (kind == PortOutcome::Kind::NotOpened &&
      (failure.kind == os::PortFailureKind::NoDevice || failure.kind == os::PortFailureKind::None)) {
    return;
  }
  // The remembered name comes again in its turn: its last attempt counts.
  std::erase_if(searchOutcomes_, [this](const PortOutcome& o) { return o.comName == LastPortName(); });
  searchOutcomes_.push_back({LastPortName(), kind, failure});
}

// The handshakes of the search after the remembered port, sent at once to
// every candidate that opens (at most as many waiting at a time as the
// host's waits watch)
// and waited for in one set of waits, with the outcome the search one port
// after another would give: the first port in the search order whose device
// answers IdentifyReply is kept on object 15, the others are closed, and
// those before it are told as they would have been. The ports after the one
// kept get the identify byte too, where they opened before it answered.
class HandshakesAtOnce {
 public:
  explicit HandshakesAtOnce(Link& link) : link_(link), ports_(link.Ports()) {
    for (int n = os::kHighestComNumber; n > 0; --n) probes_.emplace_back().name = ComPortName(n);
    lastNeeded_ = probes_.size();
  }
  // Every connection still held under a probe's number goes, however the
  // search ends.
  ~HandshakesAtOnce() {
    for (std::size_t i = 0; i < opened_; ++i) ports_.Close(NumberOf(i));
  }
  HandshakesAtOnce(const HandshakesAtOnce&) = delete;
  HandshakesAtOnce& operator=(const HandshakesAtOnce&) = delete;

  void Run() {
    // Every handshake counts its own time-out from the tick at which its
    // byte went out.
    link_.SetNoProgressTicks(0);
    for (;;) {
      const bool toldToEnd = !OpenFurther();
      if (Settled()) break;
      if (toldToEnd) return StopForTermination();
      WaitForAnswers();
      if (os::PendingTermination()) return StopForTermination();
      PollAnswers();
    }
    if (kept_) {
      Keep(*kept_);
    } else {
      TellInOrder();
      link_.SetOperationStatus(StatusNoAnswer);
    }
  }

 private:
  struct Probe {
    enum class State { Untried, NotOpened, Waiting, Silent, Answered, LeftUnheard };
    std::string name;
    State state = State::Untried;
    os::PortFailure failure;  // what its open said
    std::uint8_t answer = 0;
    bool outOfStep = false;  // answered with two or more bytes at once, none read
    int sentAtTick = 0;      // NoProgressTicks when its identify byte went out
  };
  using State = Probe::State;

  // Above every object number, one for each candidate.
  static constexpr int kFirstProbeNumber = 1000;
  static int NumberOf(std::size_t index) { return kFirstProbeNumber + static_cast<int>(index); }

  static bool HasEnded(const Probe& probe) {
    return probe.state == State::NotOpened || probe.state == State::Silent || probe.state == State::Answered;
  }
  static bool IsProgrammer(const Probe& probe) {
    return probe.state == State::Answered && !probe.outOfStep && probe.answer == IdentifyReply;
  }

  // Opens the next candidates in order and sends each that opens its
  // identify byte, while fewer than the most handshakes wait; no candidate
  // after a port whose programmer answered is needed. False when the
  // process was told to end, which opens no further port.
  bool OpenFurther() {
    while (opened_ < lastNeeded_ && waiting_ < link_.Host().MostWatchedInputs()) {
      if (os::PendingTermination()) return false;
      Probe& probe = probes_[opened_];
      const int number = NumberOf(opened_++);
      ports_.Open(number, probe.name, kProgrammerLineSettings);
      probe.failure = ports_.LastOpenFailure();
      if (!ports_.IsOpen(number)) {
        probe.state = State::NotOpened;
        continue;
      }
      link_.TellOpened(probe.name, probe.failure);
      link_.SendCommandByteOn(number, CmdIdentify);
      probe.state = State::Waiting;
      probe.sentAtTick = link_.NoProgressTicks();
      ++waiting_;
    }
    return true;
  }

  // Whether the search's outcome is known: every candidate before the first
  // programmer has ended, or every candidate has.
  bool Settled() {
    for (; settled_ < probes_.size() && HasEnded(probes_[settled_]); ++settled_) {
      if (IsProgrammer(probes_[settled_])) {
        kept_ = settled_;
        return true;
      }
    }
    return settled_ == probes_.size();
  }

  // One wait for all the handshakes in flight: it ends at the first answer,
  // at the timer's tick, or (when one of them gives nothing to watch) after
  // the short wait, as the receive loop's.
  void WaitForAnswers() {
    std::vector<os::InputToWatch> inputs;
    bool allWatched = true;
    for (std::size_t i = settled_; i < opened_; ++i) {
      if (probes_[i].state != State::Waiting) continue;
      inputs.push_back(ports_.WatchedInput(NumberOf(i)));
      allWatched = allWatched && inputs.back().IsSet();
    }
    link_.Host().Wait(allWatched ? kEventWaitMs : kUnwatchedEventWaitMs, inputs);
  }

  // Each waiting handshake polled once, by the receive loop's rules: the
  // answer read only when exactly one byte waits, DTR raised after it; the
  // handshake silent once more than kNoProgressLimit ticks went by since
  // its byte.
  void PollAnswers() {
    for (std::size_t i = settled_; i < opened_; ++i) {
      Probe& probe = probes_[i];
      if (probe.state != State::Waiting) continue;
      const int number = NumberOf(i);
      const int bytesIn = ports_.BytesIn(number);
      if (bytesIn == 1) {
        ports_.Read(number, &probe.answer, 1);
        ports_.SetDtr(number, true);
        probe.state = State::Answered;
        --waiting_;
        if (IsProgrammer(probe))
          LeaveUnheardAfter(i);
        else
          ports_.Close(number);
      } else if (link_.NoProgressTicks() - probe.sentAtTick > kNoProgressLimit) {
        // Two or more bytes at once are never read, yet the device did
        // answer: not in step, so not a programmer.
        probe.outOfStep = bytesIn > 1;
        probe.state = probe.outOfStep ? State::Answered : State::Silent;
        --waiting_;
        ports_.Close(number);
      }
    }
  }

  // A programmer answered on the candidate: no port after it can be kept,
  // so their handshakes are not waited for and nothing after them opens.
  void LeaveUnheardAfter(std::size_t index) {
    for (std::size_t i = index + 1; i < opened_; ++i) {
      Probe& probe = probes_[i];
      if (probe.state == State::Waiting) --waiting_;
      if (probe.state == State::Waiting || probe.state == State::Answered) ports_.Close(NumberOf(i));
      if (probe.state != State::NotOpened) probe.state = State::LeftUnheard;
    }
    lastNeeded_ = index + 1;
  }

  void Keep(std::size_t index) {
    LeaveUnheardAfter(index);
    ports_.Renumber(NumberOf(index), kPort);
    link_.SetLastPortName(probes_[index].name);
    link_.searchOutcomes_.clear();
    link_.SetOperationStatus(StatusOk);
  }

  // The reasons for the candidates the search passed over, as the search
  // one port after another leaves them, with LastPortName at the name it
  // would have reached: the last one, or the one it was about to try when
  // the process was told to end.
  void TellInOrder() {
    for (std::size_t i = 0; i < probes_.size(); ++i) {
      const Probe& probe = probes_[i];
      if (probe.state == State::Untried || probe.state == State::LeftUnheard) return;
      link_.SetLastPortName(probe.name);
      if (probe.state == State::NotOpened) {
        link_.NoteOutcome(PortOutcome::Kind::NotOpened, probe.failure);
        continue;
      }
      const PortOutcome::Kind kind = probe.state != State::Answered ? PortOutcome::Kind::Silent
                                     : probe.outOfStep              ? PortOutcome::Kind::OutOfStep
                                                                    : PortOutcome::Kind::NotAProgrammer;
      link_.NoteOutcome(kind, probe.failure);
      // The handshake the stop came in: the search would have gone on to
      // the next name and opened it no more.
      if (probe.state == State::Waiting) {
        if (i + 1 < probes_.size()) link_.SetLastPortName(probes_[i + 1].name);
        return;
      }
    }
  }

  void StopForTermination() {
    std::vector<int> waiting;
    for (std::size_t i = settled_; i < opened_; ++i)
      if (probes_[i].state == State::Waiting) waiting.push_back(NumberOf(i));
    link_.ReadAwayAnswersInFlight(waiting);
    TellInOrder();
    link_.SetOperationStatus(StatusNoAnswer);
  }

  Link& link_;
  os::SerialPorts& ports_;
  std::vector<Probe> probes_;   // COM255 down to COM1
  std::size_t opened_ = 0;      // the candidates tried so far, from the first
  std::size_t settled_ = 0;     // the candidates from the first that have ended
  std::size_t lastNeeded_ = 0;  // past the last candidate the search may need
  std::size_t waiting_ = 0;     // handshakes in flight
  std::optional<std::size_t> kept_;
};

void Link::FindProgrammer() {
  os::SerialPorts& ports = Ports();
  searchOutcomes_.clear();
  // What the ports would ask before each open (which other programs hold the
  // devices) they may look up once for every candidate, with the window
  // system kept running meanwhile.
  std::vector<std::string> candidates{LastPortName()};
  for (int n = os::kHighestComNumber; n > 0; --n) candidates.push_back(ComPortName(n));
  ports.BeginSearch(candidates, [this] { Host().Wait(0, {}); });
  struct SearchEnd {
    os::SerialPorts& ports;
    ~SearchEnd() { ports.EndSearch(); }
  } searchEnd{ports};
  // A process told to end opens no port.
  if (os::PendingTermination()) return SetOperationStatus(StatusNoAnswer);
  // The remembered name goes first and alone: a programmer that stays on
  // its port is found with one handshake. Whether the open worked does not
  // matter: a held connection to the remembered port refuses a second open
  // and stays as it was, and the handshake then runs on it.
  ports.Open(kPort, LastPortName(), kProgrammerLineSettings);
  const os::PortFailure failure = ports.LastOpenFailure();
  if (!ports.IsOpen(kPort)) {
    NoteOutcome(PortOutcome::Kind::NotOpened, failure);
  } else {
    TellOpened(LastPortName(), failure);
    IdentifyProgrammer();
    if (OperationStatus() == StatusOk) {
      searchOutcomes_.clear();
      return;
    }
    NoteOutcome(FailedHandshake(), failure);
    ports.Close(kPort);
  }
  if (os::PendingTermination()) {
    SetLastPortName(ComPortName(os::kHighestComNumber));
    return SetOperationStatus(StatusNoAnswer);
  }
  HandshakesAtOnce(*this).Run();
}

void Link::FindProgrammerAt(const std::string& portName) {
  os::SerialPorts& ports = Ports();
  searchOutcomes_.clear();
  SetLastPortName(portName);
  // Whatever object 15 held goes first: the handshake is to run on the named port.
  ports.Close(kPort);
  ports.Open(kPort, portName, kProgrammerLineSettings);
  const os::PortFailure failure = ports.LastOpenFailure();
  if (!ports.IsOpen(kPort)) {
    // Named on purpose, a port without a device is worth telling too.
    if (failure.kind != os::PortFailureKind::None)
      searchOutcomes_.push_back({portName, PortOutcome::Kind::NotOpened, failure});
    SetOperationStatus(StatusNoAnswer);
    return;
  }
  if (os::PendingTermination()) {
    SetOperationStatus(StatusNoAnswer);
    return;
  }
  TellOpened(portName, failure);
  IdentifyProgrammer();
  if (OperationStatus() == StatusOk) return;
  NoteOutcome(FailedHandshake(), failure);
  ports.Close(kPort);
}

}  // namespace programmer_link
