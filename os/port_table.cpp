/*
 * Routes each numbered call to the connection stored under that number in entries_. An open turns
 * the name into a device, and that device string stays beside the connection so later opens can be
 * compared with it. For a number without a connection, counts, reads and writes give 0, so only
 * IsOpen tells a closed port from a quiet one.
 */
#include "os/port_table.h"

#include <algorithm>
#include <utility>

namespace os {

PortTable::PortTable(std::unique_ptr<PortSystem> system) : system_(std::move(system)) {}

// The connections go before the system that made them.
PortTable::~PortTable() { entries_.clear(); }

bool PortTable::Open(int number, const std::string& name, const LineSettings& settings) {
  lastFailure_ = TryOpen(number, name, settings);
  return lastFailure_.kind == PortFailureKind::None;
}

PortFailure PortTable::TryOpen(int number, const std::string& name, const LineSettings& settings) {
  const std::string device = system_->DeviceOf(name);
  const std::string told = system_->TellsDevice() ? device : std::string();
  PortFailure failure;
  failure.devicePath = told;
  if (device.empty()) {
    failure.kind = PortFailureKind::NoDevice;
    return failure;
  }
  // Another connection of this process: the system's refusal of a second
  // open is not to be relied on everywhere (Wine lets it by).
  const bool held = std::any_of(entries_.begin(), entries_.end(),
                                [&](const auto& entry) { return entry.second.device == device; });
  // The number's own entry is compared too: if 1 holds a device, opening that device again as 1 is
  // refused until Close(1).
  if (held) {
    failure.kind = PortFailureKind::HeldHere;
    return failure;
  }
  // Finds a held device that the string comparison missed because its name differs. Connections
  // without a device number report 0, so asking about 0 would match them.
  auto heldHere = [this](std::uint64_t deviceNumber) {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
      return entry.second.connection->DeviceNumber() == deviceNumber;
    });
  };
  std::unique_ptr<PortConnection> connection = system_->Open(device, settings, heldHere, &failure);
  failure.devicePath = told;
  if (!connection) {
    // Open reads None as success, so a missing connection must not leave with that kind.
    if (failure.kind == PortFailureKind::None) failure.kind = PortFailureKind::SystemError;
    return failure;
  }
  // A failed open has returned by now, leaving the old connection in place. The erase is needed
  // because emplace keeps an existing entry and would drop the new connection.
  entries_.erase(number);
  entries_.emplace(number, Entry{device, std::move(connection), std::nullopt});
  // Starts from kind None and copies only the lock details, so nothing else the system wrote into
  // failure is reported for a successful open.
  PortFailure opened;
  opened.devicePath = told;
  opened.lockFile = failure.lockFile;
  opened.withoutLock = failure.withoutLock;
  opened.unseenProcesses = failure.unseenProcesses;
  return opened;
}

void PortTable::BeginSearch(const std::vector<std::string>& names, const std::function<void()>& service) {
  std::vector<std::string> devices;
  for (const std::string& name : names) {
    std::string device = system_->DeviceOf(name);
    // Names without a device drop out, so positions in devices need not match those in names.
    if (!device.empty()) devices.push_back(std::move(device));
  }
  system_->BeginSearch(devices, service);
}

void PortTable::EndSearch() { system_->EndSearch(); }

void PortTable::Close(int number) { entries_.erase(number); }

void PortTable::Renumber(int from, int to) { MoveUnderNumber(entries_, from, to); }

bool PortTable::IsOpen(int number) const { return entries_.count(number) != 0; }

// The entry keeps ownership: the pointer is good only until that number is closed, replaced or
// cleared.
PortConnection* PortTable::Find(int number) const {
  auto it = entries_.find(number);
  return it == entries_.end() ? nullptr : it->second.connection.get();
}

int PortTable::BytesIn(int number) {
  PortConnection* connection = Find(number);
  return connection ? connection->BytesIn() : 0;
}

int PortTable::BytesOut(int number) {
  PortConnection* connection = Find(number);
  return connection ? connection->BytesOut() : 0;
}

int PortTable::LastCountError(int number) const {
  const PortConnection* connection = Find(number);
  return connection ? connection->LastCountError() : 0;
}

int PortTable::Read(int number, std::uint8_t* buffer, int count) {
  PortConnection* connection = Find(number);
  return connection && count > 0 ? connection->Read(buffer, count) : 0;
}

int PortTable::Write(int number, const std::uint8_t* buffer, int count) {
  PortConnection* connection = Find(number);
  return connection && count > 0 ? connection->Write(buffer, count) : 0;
}

void PortTable::SetDtr(int number, bool on) {
  auto it = entries_.find(number);
  // An empty dtr equals neither true nor false, so the first call on a connection passes through;
  // a repeated true then stops here.
  if (it == entries_.end() || it->second.dtr == on) return;
  it->second.connection->SetDtr(on);
  it->second.dtr = on;
}

void PortTable::CloseAll() { entries_.clear(); }

InputToWatch PortTable::WatchedInput(int number) const {
  PortConnection* connection = Find(number);
  return connection ? connection->WatchedInput() : InputToWatch{};
}

}  // namespace os
