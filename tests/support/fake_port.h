// Fake serial ports over a scripted table of port names, wired to emulator
// devices: records every byte written with its DTR state, counts opens and
// polls, and lets a test tick the no-progress counter on empty polls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/programmer_device.h"
#include "os/serial_ports.h"

namespace testsupport {

struct SentByte {
  std::uint8_t value;
  bool dtr;  // the DTR line as the byte left
  std::string port;
  bool operator==(const SentByte&) const = default;
};

class FakePorts : public os::SerialPorts {
 public:
  // ---- the scripted table
  // A port that exists and opens; the device answers what is written to it
  // (none: a port with nothing on it, or a device switched off). Its failure
  // reports give the device path, when there is one.
  void AddPort(const std::string& name, emulator::ProgrammerDevice* device = nullptr,
               const std::string& devicePath = "");
  // A port that exists but another process holds: opening it fails.
  void AddHeldPort(const std::string& name);
  // A port that exists but fails to open, for the reason given.
  void AddFailingPort(const std::string& name, const os::PortFailure& failure);
  // What an open of the port that works tells (kind None: less protection
  // than usual, as withoutLock and unseenProcesses say).
  void SetOpenedFailure(const std::string& name, const os::PortFailure& opened) {
    ports_[name].failure = opened;
  }
  // Each search's look-up calls its service this many times.
  void SetSearchServices(int services) { searchServices_ = services; }
  void SetDevice(const std::string& name, emulator::ProgrammerDevice* device);
  // The DTR state a new connection starts with, as the driver leaves it.
  void SetDtrAtOpen(bool on) { dtrAtOpen_ = on; }

  // ---- what the port does
  // Called on every poll that gives a count other than exactly 1.
  void SetIdlePollHook(std::function<void()> hook) { idlePollHook_ = std::move(hook); }
  // Called on every poll, before it answers, with the poll's index from 0.
  void SetPollHook(std::function<void(long poll)> hook) { pollHook_ = std::move(hook); }
  // The device's answers (counted from 0 on each connection) reach the
  // input only once `polls(answer)` polls have found nothing after the host
  // byte, as from a device that takes its time (none: at once).
  void SetEmptyPollsBeforeAnswer(std::function<int(long answer)> polls) {
    emptyPollsBeforeAnswer_ = std::move(polls);
  }
  // The same for the device of one port alone: each of its answers comes
  // after this many polls of its connection have found nothing.
  void SetEmptyPollsBeforeAnswer(const std::string& name, int polls) { ports_[name].emptyPolls = polls; }
  // Called with every byte written, before the device sees it.
  void SetWriteHook(std::function<void(std::uint8_t byte)> hook) { writeHook_ = std::move(hook); }
  // What an event wait is to watch for an open connection's input (none,
  // the default); nothing is ever signalled on it.
  void SetWatchedInput(os::InputToWatch input) { watchedInput_ = input; }
  // Bytes put in the input of the connection on the number, all at once.
  void PutInput(int number, const std::vector<std::uint8_t>& bytes);
  // After each write the transmit queue reports the byte unsent for this
  // many queries.
  void SetTransmitQueries(int queries) { transmitQueries_ = queries; }
  // The transmit queue stops draining (a stuck adapter): it reports a byte
  // unsent on every query, and what is written never reaches the device.
  void StickTransmitQueue() { transmitStuck_ = true; }
  // The device on the number's connection vanished: the counts give -1 from
  // now on and whatever is written is lost.
  void Vanish(int number);

  // ---- what happened
  const std::vector<SentByte>& Sent() const { return sent_; }
  // Every name Open was asked for, in order.
  const std::vector<std::string>& OpenAttempts() const { return openAttempts_; }
  // Opens that succeeded.
  int Opens() const { return opens_; }
  // The candidates of every search begun, and the number of searches ended.
  const std::vector<std::vector<std::string>>& Searches() const { return searches_; }
  int SearchesEnded() const { return searchesEnded_; }
  long Polls() const { return polls_; }
  int DtrCalls() const { return dtrCalls_; }
  // Bytes in the connection's input, not yet read.
  int Waiting(int number) const;
  bool Dtr(int number) const;
  // The name the number's connection was opened with; "" when it holds none.
  std::string OpenName(int number) const;
  // The names of every connection open now, under whatever number.
  std::vector<std::string> OpenNames() const;
  // Whether a byte was ever written while the transmit queue was not empty.
  bool WroteOverQueue() const { return wroteOverQueue_; }
  // Whether a sender kept asking for the transmit queue after it gave -1
  // (then the fake gives 0, so that the test fails instead of hanging).
  bool KeptWaitingAfterAnError() const { return keptWaitingAfterAnError_; }

  // ---- os::SerialPorts
  bool Open(int number, const std::string& name, const os::LineSettings& settings) override;
  os::PortFailure LastOpenFailure() const override { return lastFailure_; }
  void BeginSearch(const std::vector<std::string>& names, const std::function<void()>& service) override;
  void EndSearch() override { ++searchesEnded_; }
  void Close(int number) override;
  void Renumber(int from, int to) override;
  bool IsOpen(int number) const override;
  int BytesIn(int number) override;
  int BytesOut(int number) override;
  int Read(int number, std::uint8_t* buffer, int count) override;
  int Write(int number, const std::uint8_t* buffer, int count) override;
  void SetDtr(int number, bool on) override;
  void CloseAll() override;
  os::InputToWatch WatchedInput(int number) const override {
    return IsOpen(number) ? watchedInput_ : os::InputToWatch{};
  }

 private:
  struct Port {
    emulator::ProgrammerDevice* device = nullptr;
    os::PortFailure failure;  // why it does not open, when it does not
    int emptyPolls = -1;      // before each answer; -1: as for every port
  };
  struct Connection {
    std::string name;
    bool dtr = false;
    bool vanished = false;
    int unsentQueries = 0;
    int errorsInARow = 0;  // transmit queue queries that gave -1 since the last write
    std::deque<std::uint8_t> input;
    std::deque<std::uint8_t> onTheWay;  // an answer the input does not hold yet
    int emptyPollsLeft = 0;             // before it arrives
    long answers = 0;
  };

  Connection* Find(int number);
  const Connection* Find(int number) const;

  std::map<std::string, Port> ports_;
  std::map<int, Connection> connections_;
  bool dtrAtOpen_ = false;
  os::InputToWatch watchedInput_;
  std::function<void()> idlePollHook_;
  std::function<void(long)> pollHook_;
  std::function<void(std::uint8_t)> writeHook_;
  std::function<int(long)> emptyPollsBeforeAnswer_;
  int transmitQueries_ = 0;
  bool transmitStuck_ = false;
  std::vector<SentByte> sent_;
  std::vector<std::string> openAttempts_;
  os::PortFailure lastFailure_;
  std::vector<std::vector<std::string>> searches_;
  int searchesEnded_ = 0;
  int searchServices_ = 0;
  int opens_ = 0;
  long polls_ = 0;
  int dtrCalls_ = 0;
  bool wroteOverQueue_ = false;
  bool keptWaitingAfterAnError_ = false;
};

// A fresh FakePorts of the test's own, which it hands to the links it
// builds; it stays in one place for the object's lifetime.
class OwnedFakePorts {
 public:
  OwnedFakePorts() = default;
  OwnedFakePorts(const OwnedFakePorts&) = delete;
  OwnedFakePorts& operator=(const OwnedFakePorts&) = delete;
  FakePorts& operator*() const { return *ports_; }
  FakePorts* operator->() const { return ports_.get(); }

 private:
  std::unique_ptr<FakePorts> ports_ = std::make_unique<FakePorts>();
};

}  // namespace testsupport
