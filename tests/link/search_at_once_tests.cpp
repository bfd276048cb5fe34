// The search's handshakes in flight at once, over tables of fake ports:
// against a model of the search one port after another over the same
// table, the same port kept, the same reasons in the same order and the
// same LastPortName, every other port closed; and the silent ports cost one
// time-out between them. The no-progress counter is ticked by hand at every
// wait of the link, as the timer ticks at most once a wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "emulator/programmer_device.h"
#include "link/discovery.h"
#include "link/link.h"
#include "link/link_host.h"
#include "link/protocol.h"
#include "link/serial_link.h"
#include "os/com_name.h"
#include "tests/link/link_fixture.h"

namespace linktest {
namespace {

using Kind = programmer_link::PortOutcome::Kind;
using Names = std::vector<std::string>;
using programmer_link::StatusNoAnswer;
using programmer_link::StatusOk;

// What a port of the table has on it.
enum class On { Nothing, Programmer, OtherDevice, TwoBytesAtOnce, Holder, NoAccess };

struct Port {
  int number;
  On on;
  int emptyPollsBeforeAnswer = 0;  // of the device's answer on its connection
};

// An identify byte: the port it went to, and the ticks counted before it.
struct Identify {
  std::string port;
  int tick;
  bool operator==(const Identify&) const = default;
};

std::string Com(int number) { return "COM" + std::to_string(number); }

// One table of fake ports with its devices, and a link over them whose
// counter ticks at each wait of the link.
class Bench {
 public:
  Bench(const std::vector<Port>& table, const std::string& remembered) {
    for (const Port& port : table) {
      const std::string name = Com(port.number);
      switch (port.on) {
        case On::Nothing: ports->AddPort(name, nullptr, "/dev/quiet"); break;
        case On::Holder:
          ports->AddFailingPort(name, {os::PortFailureKind::OpenInProcess, "/dev/held", 812, "minicom", 0});
          break;
        case On::NoAccess:
          ports->AddFailingPort(name, {os::PortFailureKind::PermissionDenied, "/dev/denied", 0, "", 13});
          break;
        case On::Programmer:
        case On::OtherDevice:
        case On::TwoBytesAtOnce: {
          emulator::ProgrammerDevice& device = devices_.emplace_back();
          if (port.on == On::OtherDevice) device.FaultSettings().identifyReply = 0x7A;
          if (port.on == On::TwoBytesAtOnce) device.FaultSettings().twoBytesAtOnce = true;
          ports->AddPort(name, &device, "/dev/answers");
          if (port.emptyPollsBeforeAnswer > 0)
            ports->SetEmptyPollsBeforeAnswer(name, port.emptyPollsBeforeAnswer);
          break;
        }
      }
    }
    link.SetLastPortName(remembered);
    host.SetServiceHook([this] {
      ++ticks;
      link.NoProgressTick();
    });
    ports->SetWriteHook([this](std::uint8_t) { ticksAtWrites_.push_back(ticks); });
  }

  std::vector<Identify> IdentifyBytes() const {
    std::vector<Identify> sent;
    for (std::size_t i = 0; i < ports->Sent().size(); ++i) {
      const testsupport::SentByte& byte = ports->Sent()[i];
      EXPECT_EQ(byte.value, programmer_link::CmdIdentify);
      EXPECT_FALSE(byte.dtr) << byte.port;
      sent.push_back({byte.port, ticksAtWrites_[i]});
    }
    return sent;
  }

  testsupport::OwnedFakePorts ports;
  testsupport::RecordingLinkHost host;
  image::ChipBytes image = image::ErasedImage();
  programmer_link::Link link{*ports, host, image};
  int ticks = 0;

 private:
  std::deque<emulator::ProgrammerDevice> devices_;
  std::vector<int> ticksAtWrites_;
};

struct SearchResult {
  programmer_link::Status status;
  std::string lastPortName;
  std::vector<programmer_link::PortOutcome> outcomes;
  Names open;
};

SearchResult ResultOf(const Bench& bench) {
  return {bench.link.OperationStatus(), bench.link.LastPortName(), bench.link.SearchOutcomes(),
          bench.ports->OpenNames()};
}

// The model: the remembered name, then COM255 down to COM1, each opened on
// object 15 and given its handshake alone, the first that answers kept, and
// for every other port that is there its last attempt told.
SearchResult SearchPortByPort(Bench& bench) {
  programmer_link::Link& link = bench.link;
  testsupport::FakePorts& ports = *bench.ports;
  std::vector<programmer_link::PortOutcome> outcomes;
  auto tell = [&](Kind kind, const os::PortFailure& failure) {
    if (kind == Kind::NotOpened &&
        (failure.kind == os::PortFailureKind::NoDevice || failure.kind == os::PortFailureKind::None))
      return;
    std::erase_if(outcomes, [&](const auto& outcome) { return outcome.comName == link.LastPortName(); });
    outcomes.push_back({link.LastPortName(), kind, failure});
  };
  for (int n = os::kHighestComNumber + 1; n > 0; --n) {
    if (n <= os::kHighestComNumber) link.SetLastPortName(Com(n));
    ports.Open(kPort, link.LastPortName(), programmer_link::kProgrammerLineSettings);
    const os::PortFailure failure = ports.LastOpenFailure();
    if (!ports.IsOpen(kPort)) {
      tell(Kind::NotOpened, failure);
      continue;
    }
    link.IdentifyProgrammer();
    if (link.OperationStatus() == StatusOk) return {StatusOk, link.LastPortName(), {}, ports.OpenNames()};
    // Any answer read leaves DTR raised; silence leaves it as the command
    // byte left it; two or more bytes at once, never read, are an answer too.
    tell(ports.Dtr(kPort)           ? Kind::NotAProgrammer
         : ports.Waiting(kPort) > 1 ? Kind::OutOfStep
                                    : Kind::Silent,
         failure);
    ports.Close(kPort);
  }
  return {StatusNoAnswer, link.LastPortName(), outcomes, ports.OpenNames()};
}

void ExpectSameResult(const SearchResult& got, const SearchResult& model) {
  EXPECT_EQ(got.status, model.status);
  EXPECT_EQ(got.lastPortName, model.lastPortName);
  EXPECT_EQ(got.open, model.open);
  ASSERT_EQ(got.outcomes.size(), model.outcomes.size());
  for (std::size_t i = 0; i < got.outcomes.size(); ++i) {
    SCOPED_TRACE(model.outcomes[i].comName);
    EXPECT_EQ(got.outcomes[i].comName, model.outcomes[i].comName);
    EXPECT_EQ(got.outcomes[i].kind, model.outcomes[i].kind);
    EXPECT_EQ(got.outcomes[i].failure.kind, model.outcomes[i].failure.kind);
    EXPECT_EQ(got.outcomes[i].failure.devicePath, model.outcomes[i].failure.devicePath);
    EXPECT_EQ(got.outcomes[i].failure.pid, model.outcomes[i].failure.pid);
    EXPECT_EQ(got.outcomes[i].failure.error, model.outcomes[i].failure.error);
  }
}

// Silent ports from COMfrom down, count of them.
std::vector<Port> SilentPorts(int from, int count) {
  std::vector<Port> table;
  for (int n = from; n > from - count; --n) table.push_back({n, On::Nothing});
  return table;
}

std::vector<Port> With(std::vector<Port> table, const std::vector<Port>& more) {
  table.insert(table.end(), more.begin(), more.end());
  return table;
}

std::vector<Identify> IdentifiesAt(int tick, int from, int count) {
  std::vector<Identify> sent;
  for (int n = from; n > from - count; --n) sent.push_back({Com(n), tick});
  return sent;
}

std::vector<Identify> With(std::vector<Identify> sent, const std::vector<Identify>& more) {
  sent.insert(sent.end(), more.begin(), more.end());
  return sent;
}

constexpr int kOneTimeOut = programmer_link::kNoProgressLimit + 1;  // ticks

TEST(SearchAtOnceTest, KeepsWhatTheSearchPortByPortKeepsWithinOneTimeOutPerWindow) {
  // Fewer than the system's waits take, so that more ports than may wait at
  // once fit among the COM names.
  constexpr int waitingAtOnce = 32;
  struct Case {
    const char* what;
    std::vector<Port> table;
    std::string remembered;
    std::string kept;  // "" when no programmer is found
    std::vector<Identify> identifyBytes;
    int ticks;  // of the whole search
  };
  const Case cases[] = {
      {"silent ports above the programmer cost one time-out between them",
       {{200, On::Nothing}, {150, On::Nothing}, {100, On::Nothing}, {5, On::Programmer}},
       "",
       "COM5",
       {{"COM200", 0}, {"COM150", 0}, {"COM100", 0}, {"COM5", 0}},
       kOneTimeOut},
      {"the highest port that answers wins, after a lower one answered first; the search ends at its answer",
       {{40, On::Programmer, 2}, {30, On::Programmer}, {10, On::Nothing}},
       "",
       "COM40",
       {{"COM40", 0}, {"COM30", 0}, {"COM10", 0}},
       3},
      {"answers in another order than the ports'",
       {{9, On::OtherDevice, 3}, {8, On::TwoBytesAtOnce}, {7, On::Programmer}, {6, On::Programmer, 1}},
       "",
       "COM7",
       {{"COM9", 0}, {"COM8", 0}, {"COM7", 0}, {"COM6", 0}},
       kOneTimeOut},
      {"a programmer that answers after the time-out is silent, and the one below it is kept",
       {{50, On::Programmer, 6}, {20, On::Programmer}},
       "",
       "COM20",
       {{"COM50", 0}, {"COM20", 0}},
       kOneTimeOut},
      {"no programmer: every reason, in the order of the ports",
       {{200, On::Holder},
        {150, On::Nothing},
        {100, On::OtherDevice, 2},
        {64, On::NoAccess},
        {40, On::TwoBytesAtOnce},
        {3, On::Nothing}},
       "",
       "",
       {{"COM150", 0}, {"COM100", 0}, {"COM40", 0}, {"COM3", 0}},
       kOneTimeOut},
      {"the remembered port comes first and alone, and is kept",
       {{100, On::Nothing}, {2, On::Programmer}, {1, On::Programmer}},
       "COM1",
       "COM1",
       {{"COM1", 0}},
       1},
      {"a silent remembered port has its time-out alone, then comes again in its turn",
       {{200, On::Nothing}, {50, On::Nothing}, {3, On::Programmer}},
       "COM50",
       "COM3",
       {{"COM50", 0}, {"COM200", kOneTimeOut}, {"COM50", kOneTimeOut}, {"COM3", kOneTimeOut}},
       2 * kOneTimeOut},
      {"a remembered port that answers wrongly is told once, at its turn",
       {{70, On::OtherDevice}, {60, On::Holder}, {10, On::Nothing}},
       "COM70",
       "",
       {{"COM70", 0}, {"COM70", 1}, {"COM10", 1}},
       1 + kOneTimeOut},
      {"more silent ports than may wait at once: the next ones open as the first end",
       With(SilentPorts(255, waitingAtOnce + 8), {{1, On::Programmer}}), "", "COM1",
       With(IdentifiesAt(0, 255, waitingAtOnce),
            With(IdentifiesAt(kOneTimeOut, 255 - waitingAtOnce, 8), {{"COM1", kOneTimeOut}})),
       2 * kOneTimeOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench atOnce(c.table, c.remembered);
    atOnce.host.SetMostWatchedInputs(waitingAtOnce);
    atOnce.link.FindProgrammer();
    Bench portByPort(c.table, c.remembered);
    const SearchResult model = SearchPortByPort(portByPort);

    ExpectSameResult(ResultOf(atOnce), model);
    EXPECT_EQ(atOnce.IdentifyBytes(), c.identifyBytes);
    EXPECT_EQ(atOnce.ticks, c.ticks);
    EXPECT_EQ(atOnce.link.OperationStatus(), c.kept.empty() ? StatusNoAnswer : StatusOk);
    EXPECT_EQ(atOnce.ports->OpenNames(), c.kept.empty() ? Names{} : Names{c.kept});
    if (!c.kept.empty()) {
      EXPECT_EQ(atOnce.link.LastPortName(), c.kept);
      EXPECT_EQ(atOnce.ports->OpenName(kPort), c.kept);
      EXPECT_TRUE(atOnce.ports->Dtr(kPort)) << "DTR is raised after the answer";
    } else {
      EXPECT_EQ(atOnce.link.LastPortName(), "COM1");
    }
    std::size_t mostWatched = 0;
    for (const auto& watched : atOnce.host.WatchedAtServices())
      mostWatched = std::max(mostWatched, watched.size());
    EXPECT_LE(mostWatched, static_cast<std::size_t>(waitingAtOnce));
  }
}

// With as many handshakes at once as the system's waits take, 160 silent
// ports above the programmer cost one time-out on Linux, where a poll takes
// every COM name at once, and one per 60 on Windows.
TEST(SearchAtOnceTest, ASystemsWaitTakesAsManySilentPortsAsItCan) {
  const int silent = 160;
  const int atOnce = static_cast<int>(programmer_link::kMostWatchedInputs);
  Bench bench(With(SilentPorts(255, silent), {{2, On::Programmer}}), "");
  bench.link.FindProgrammer();
  EXPECT_EQ(bench.link.OperationStatus(), StatusOk);
  EXPECT_EQ(bench.link.LastPortName(), "COM2");
  EXPECT_EQ(bench.ticks, ((silent + atOnce - 1) / atOnce) * kOneTimeOut);
  std::size_t mostWatched = 0;
  for (const auto& watched : bench.host.WatchedAtServices())
    mostWatched = std::max(mostWatched, watched.size());
  EXPECT_LE(mostWatched, programmer_link::kMostWatchedInputs);
}

// A programmer found with its handshakes at once stays on object 15 for the
// next search, which finds it on the held connection without opening a port.
TEST(SearchAtOnceTest, TheKeptPortIsTheHeldConnectionOfTheNextSearch) {
  Bench bench({{200, On::Nothing}, {7, On::Programmer}, {6, On::Programmer}}, "");
  bench.link.FindProgrammer();
  ASSERT_EQ(bench.link.OperationStatus(), StatusOk);
  const int opens = bench.ports->Opens();
  bench.link.FindProgrammer();
  EXPECT_EQ(bench.link.OperationStatus(), StatusOk);
  EXPECT_EQ(bench.ports->Opens(), opens);
  EXPECT_EQ(bench.ports->OpenAttempts().back(), "COM7");
  EXPECT_EQ(bench.ports->OpenNames(), Names{"COM7"});
  EXPECT_EQ(bench.IdentifyBytes().back(), (Identify{"COM7", bench.ticks - 1}));
}

// Where the ports give inputs to watch, each wait watches every handshake
// still waiting, and none of those that ended.
TEST(SearchAtOnceTest, EachWaitWatchesTheHandshakesStillWaiting) {
  Bench bench({{30, On::Nothing}, {20, On::OtherDevice, 1}, {10, On::Nothing}}, "");
  const os::InputToWatch watched{42};  // never waited on: the host records
  bench.ports->SetWatchedInput(watched);
  bench.link.FindProgrammer();
  ASSERT_EQ(bench.link.OperationStatus(), StatusNoAnswer);
  using Handles = std::vector<std::intptr_t>;
  const std::vector<Handles> expected{{42, 42, 42}, {42, 42, 42}, {42, 42}, {42, 42}};
  EXPECT_EQ(bench.host.WatchedAtServices(), expected);
  for (const testsupport::ServiceCall& service : bench.host.Services())
    EXPECT_EQ(service.milliseconds, programmer_link::kEventWaitMs);
}

}  // namespace
}  // namespace linktest
