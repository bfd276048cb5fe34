/*
 * Simulates serial ports in memory, with one table of ports by name and another of open
 * connections by number. Open checks the first table and adds to the second; Write hands bytes to
 * the port's device and queues its answers; BytesIn lets delayed answers arrive and Read takes
 * them out. Polls and transmit queue queries drive the simulated delays, so no clock is involved.
 * Hooks run inside these calls, which lets a test change the scene at an exact byte or poll.
 */
#include "tests/support/fake_port.h"

#include <algorithm>
#include <utility>

namespace testsupport {

void FakePorts::AddPort(const std::string& name, emulator::ProgrammerDevice* device,
                        const std::string& devicePath) {
  // Adding a name again replaces its device and failure but keeps a delay set for that port.
  Port& port = ports_[name];
  port.device = device;
  port.failure = {};
  port.failure.devicePath = devicePath;
}

void FakePorts::AddHeldPort(const std::string& name) {
  AddFailingPort(name, {os::PortFailureKind::HeldExclusively, "", 0, "", 0});
}

void FakePorts::AddFailingPort(const std::string& name, const os::PortFailure& failure) {
  Port& port = ports_[name];
  port.device = nullptr;
  port.failure = failure;
}

void FakePorts::BeginSearch(const std::vector<std::string>& names, const std::function<void()>& service) {
  searches_.push_back(names);
  for (int i = 0; i < searchServices_; ++i) service();
}

void FakePorts::SetDevice(const std::string& name, emulator::ProgrammerDevice* device) {
  ports_[name].device = device;
}

void FakePorts::PutInput(int number, const std::vector<std::uint8_t>& bytes) {
  if (Connection* connection = Find(number)) {
    connection->input.insert(connection->input.end(), bytes.begin(), bytes.end());
  }
}

void FakePorts::Vanish(int number) {
  if (Connection* connection = Find(number)) connection->vanished = true;
}

int FakePorts::Waiting(int number) const {
  const Connection* connection = Find(number);
  return connection ? static_cast<int>(connection->input.size()) : 0;
}

bool FakePorts::Dtr(int number) const {
  const Connection* connection = Find(number);
  return connection && connection->dtr;
}

std::string FakePorts::OpenName(int number) const {
  const Connection* connection = Find(number);
  return connection ? connection->name : "";
}

std::vector<std::string> FakePorts::OpenNames() const {
  std::vector<std::string> names;
  for (const auto& entry : connections_) names.push_back(entry.second.name);
  return names;
}

bool FakePorts::Open(int number, const std::string& name, const os::LineSettings&) {
  openAttempts_.push_back(name);
  auto port = ports_.find(name);
  // This stands for a name missing from the table; a known name overwrites it with its own
  // scripted report.
  lastFailure_ = {os::PortFailureKind::NoDevice, "", 0, "", 0};
  if (port == ports_.end()) return false;
  lastFailure_ = port->second.failure;
  if (lastFailure_.kind != os::PortFailureKind::None) return false;
  // A name can be open under one number at a time, so asking again, even with the same number,
  // fails as held here.
  bool heldHere = std::any_of(connections_.begin(), connections_.end(),
                              [&](const auto& entry) { return entry.second.name == name; });
  if (heldHere) {
    lastFailure_.kind = os::PortFailureKind::HeldHere;
    return false;
  }
  Connection connection;
  connection.name = name;
  connection.dtr = dtrAtOpen_;
  connections_[number] = std::move(connection);
  ++opens_;
  return true;
}

void FakePorts::Close(int number) { connections_.erase(number); }

void FakePorts::Renumber(int from, int to) { MoveUnderNumber(connections_, from, to); }

bool FakePorts::IsOpen(int number) const { return Find(number) != nullptr; }

int FakePorts::BytesIn(int number) {
  // The hook runs before the connection is looked up, so input it adds or a device it makes vanish
  // already counts in this poll.
  if (pollHook_) pollHook_(polls_);
  ++polls_;
  Connection* connection = Find(number);
  if (connection && !connection->onTheWay.empty()) {
    // With a delay of 2, two polls lower the count to 0 and find nothing new; the third moves the
    // answer into the input and counts it at once.
    if (connection->emptyPollsLeft > 0) {
      --connection->emptyPollsLeft;
    } else {
      connection->input.insert(connection->input.end(), connection->onTheWay.begin(),
                               connection->onTheWay.end());
      connection->onTheWay.clear();
    }
  }
  // A vanished device gives -1 even with input left over, while a number with no connection gives
  // 0.
  int count = !connection ? 0 : connection->vanished ? -1 : static_cast<int>(connection->input.size());
  // The count is already taken, so whatever this hook adds shows from the next poll on.
  if (count != 1 && idlePollHook_) idlePollHook_();
  return count;
}

int FakePorts::BytesOut(int number) {
  Connection* connection = Find(number);
  if (!connection) return 0;
  if (connection->vanished) {
    constexpr int kPatience = 1000;
    // Queries 1 to 1000 give -1; query 1001 sets the flag and gives 0. A write starts the count
    // again.
    if (++connection->errorsInARow <= kPatience) return -1;
    keptWaitingAfterAnError_ = true;
    return 0;
  }
  if (transmitStuck_) return 1;
  // With 2 queries set, a written byte is reported unsent twice, then the queue is empty.
  if (connection->unsentQueries > 0) {
    --connection->unsentQueries;
    return 1;
  }
  return 0;
}

int FakePorts::Read(int number, std::uint8_t* buffer, int count) {
  Connection* connection = Find(number);
  if (!connection || connection->vanished) return 0;
  int done = 0;
  while (done < count && !connection->input.empty()) {
    buffer[done++] = connection->input.front();
    connection->input.pop_front();
  }
  return done;
}

int FakePorts::Write(int number, const std::uint8_t* buffer, int count) {
  Connection* connection = Find(number);
  if (!connection) return 0;
  for (int i = 0; i < count; ++i) {
    // This is checked for each byte, so with queries set, two bytes in a single call already count
    // as writing over the queue.
    if (connection->unsentQueries > 0) wroteOverQueue_ = true;
    if (writeHook_) writeHook_(buffer[i]);
    // Recorded before the checks below, so bytes lost to a vanished device or a stuck queue still
    // appear among those sent.
    sent_.push_back({buffer[i], connection->dtr, connection->name});
    connection->unsentQueries = transmitQueries_;
    connection->errorsInARow = 0;
    if (connection->vanished || transmitStuck_) continue;
    const Port& port = ports_[connection->name];
    if (!port.device) continue;
    emulator::Answer answer = port.device->Receive(buffer[i], connection->dtr);
    // A byte that gets no answer does not advance the answer index given to the delay function.
    if (answer.bytes.empty()) continue;
    // The port's own delay wins, and 0 there means at once; -1 falls back to the shared function,
    // or to no delay when none is set.
    int emptyPolls = port.emptyPolls >= 0      ? port.emptyPolls
                     : emptyPollsBeforeAnswer_ ? emptyPollsBeforeAnswer_(connection->answers)
                                               : 0;
    ++connection->answers;
    auto& to = emptyPolls > 0 ? connection->onTheWay : connection->input;
    to.insert(to.end(), answer.bytes.begin(), answer.bytes.end());
    // One count serves everything on the way, so a further delayed answer restarts the wait for
    // bytes still pending.
    connection->emptyPollsLeft = emptyPolls;
  }
  return count;
}

void FakePorts::SetDtr(int number, bool on) {
  // Counted even when the number has no connection.
  ++dtrCalls_;
  if (Connection* connection = Find(number)) connection->dtr = on;
}

void FakePorts::CloseAll() { connections_.clear(); }

FakePorts::Connection* FakePorts::Find(int number) {
  auto it = connections_.find(number);
  return it == connections_.end() ? nullptr : &it->second;
}

const FakePorts::Connection* FakePorts::Find(int number) const {
  auto it = connections_.find(number);
  return it == connections_.end() ? nullptr : &it->second;
}

}  // namespace testsupport
