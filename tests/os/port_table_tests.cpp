// The port table over a system of the test's own: the device each name
// stands for, a device held here refused under any name or number, a number
// that keeps its connection through a failed open, the failure as the
// system told it with the device beside it where the system names one,
// DTR switched only on a change of level, closing one or all, a connection
// moved to another number, and the search's names handed on as devices.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/port_table.h"

namespace {

using os::PortFailureKind;

// What the fake system was asked, for every connection it made.
struct Calls {
  std::vector<std::string> opened;  // devices
  std::vector<std::string> closed;
  std::vector<std::string> dtr;  // "device:1" / "device:0"
  std::vector<std::string> searched;
  int searchesEnded = 0;
};

class FakeConnection : public os::PortConnection {
 public:
  FakeConnection(std::string device, std::uint64_t number, Calls* calls)
      : device_(std::move(device)), number_(number), calls_(calls) {}
  ~FakeConnection() override { calls_->closed.push_back(device_); }
  std::uint64_t DeviceNumber() const override { return number_; }
  int BytesIn() override { return 3; }
  int BytesOut() override { return -1; }
  int LastCountError() const override { return 5; }
  int Read(std::uint8_t* buffer, int count) override {
    for (int i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(0xA0 + i);
    return count;
  }
  int Write(const std::uint8_t*, int count) override { return count - 1; }
  void SetDtr(bool on) override { calls_->dtr.push_back(device_ + (on ? ":1" : ":0")); }
  os::InputToWatch WatchedInput() override { return {.handle = static_cast<std::intptr_t>(number_)}; }

 private:
  std::string device_;
  std::uint64_t number_;
  Calls* calls_;
};

// Names are "<device>" with a device number each; a device can be made to
// fail with a failure of its own.
class FakeSystem : public os::PortSystem {
 public:
  FakeSystem(Calls* calls, bool tellsDevice) : calls_(calls), tellsDevice_(tellsDevice) {}

  std::map<std::string, std::string> devices;      // name -> device
  std::map<std::string, std::uint64_t> numbers;    // device -> its number
  std::map<std::string, os::PortFailure> failing;  // device -> how it fails

  std::string DeviceOf(const std::string& name) override {
    auto it = devices.find(name);
    return it == devices.end() ? std::string() : it->second;
  }
  bool TellsDevice() const override { return tellsDevice_; }
  std::unique_ptr<os::PortConnection> Open(const std::string& device, const os::LineSettings&,
                                           const HeldHere& heldHere, os::PortFailure* failure) override {
    if (auto it = failing.find(device); it != failing.end()) {
      *failure = it->second;
      return nullptr;
    }
    if (heldHere(numbers[device])) {
      failure->kind = PortFailureKind::HeldHere;
      return nullptr;
    }
    calls_->opened.push_back(device);
    return std::make_unique<FakeConnection>(device, numbers[device], calls_);
  }
  void BeginSearch(const std::vector<std::string>& searched, const std::function<void()>& service) override {
    calls_->searched = searched;
    service();
  }
  void EndSearch() override { ++calls_->searchesEnded; }

 private:
  Calls* calls_;
  bool tellsDevice_;
};

class PortTableTest : public ::testing::TestWithParam<bool> {
 protected:
  PortTableTest() {
    auto fake = std::make_unique<FakeSystem>(&calls, GetParam());
    system = fake.get();
    system->devices = {{"A", "/a"}, {"A-LINK", "/a-link"}, {"B", "/b"}, {"BAD", "/bad"}};
    system->numbers = {{"/a", 1}, {"/a-link", 1}, {"/b", 2}, {"/bad", 3}};
    system->failing["/bad"] = {PortFailureKind::OpenInProcess, "ignored", 42, "minicom", 16};
    table = std::make_unique<os::PortTable>(std::move(fake));
  }
  // The device a failure names: none where the system's names are its own.
  std::string Told(const std::string& device) const { return GetParam() ? device : ""; }

  Calls calls;
  FakeSystem* system;
  std::unique_ptr<os::PortTable> table;
  const os::LineSettings line;
};

TEST_P(PortTableTest, EachOpenThatFailsGivesItsKindWithTheDeviceItsNameStandsFor) {
  struct Case {
    const char* name;
    PortFailureKind kind;
    const char* device;
  };
  ASSERT_TRUE(table->Open(15, "A", line));
  const Case cases[] = {
      {"NONE", PortFailureKind::NoDevice, ""},          {"", PortFailureKind::NoDevice, ""},
      {"A", PortFailureKind::HeldHere, "/a"},            // by its device
      {"A-LINK", PortFailureKind::HeldHere, "/a-link"},  // by its device number
      {"BAD", PortFailureKind::OpenInProcess, "/bad"},   // as the system told it
  };
  for (const Case& c : cases) {
    for (int number : {15, 16}) {
      EXPECT_FALSE(table->Open(number, c.name, line)) << c.name;
      const os::PortFailure failure = table->LastOpenFailure();
      EXPECT_EQ(failure.kind, c.kind) << c.name;
      EXPECT_EQ(failure.devicePath, Told(c.device)) << c.name;
    }
  }
  const os::PortFailure told = table->LastOpenFailure();
  EXPECT_EQ(told.pid, 42);
  EXPECT_EQ(told.processName, "minicom");
  EXPECT_EQ(told.error, 16);
  EXPECT_EQ(calls.opened, std::vector<std::string>{"/a"});
  EXPECT_FALSE(table->IsOpen(16));
  // Every failure left the number its connection.
  ASSERT_TRUE(table->IsOpen(15));
  EXPECT_TRUE(calls.closed.empty());
  ASSERT_TRUE(table->Open(16, "B", line));
  EXPECT_EQ(table->LastOpenFailure().kind, PortFailureKind::None);
  EXPECT_EQ(table->LastOpenFailure().devicePath, Told("/b"));
  EXPECT_EQ(table->LastOpenFailure().pid, 0);
}

TEST_P(PortTableTest, ANewConnectionReplacesTheOldOnlyOnceItIsOpen) {
  ASSERT_TRUE(table->Open(15, "A", line));
  EXPECT_FALSE(table->Open(15, "BAD", line));
  EXPECT_TRUE(calls.closed.empty());
  ASSERT_TRUE(table->Open(15, "B", line));
  EXPECT_EQ(calls.closed, std::vector<std::string>{"/a"});
  // The old device is free again, under any name.
  EXPECT_TRUE(table->Open(16, "A-LINK", line));
  table->Close(15);
  EXPECT_EQ(calls.closed, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_FALSE(table->IsOpen(15));
  EXPECT_TRUE(table->IsOpen(16));
  table->CloseAll();
  EXPECT_EQ(calls.closed, (std::vector<std::string>{"/a", "/b", "/a-link"}));
  EXPECT_FALSE(table->IsOpen(16));
}

TEST_P(PortTableTest, TheCallsOfANumberGoToItsConnectionAndThoseOfAnotherDoNothing) {
  ASSERT_TRUE(table->Open(15, "A", line));
  std::uint8_t bytes[3] = {};
  EXPECT_EQ(table->BytesIn(15), 3);
  EXPECT_EQ(table->BytesOut(15), -1);
  EXPECT_EQ(table->LastCountError(15), 5);
  EXPECT_EQ(table->Read(15, bytes, 3), 3);
  EXPECT_EQ(bytes[2], 0xA2);
  EXPECT_EQ(table->Write(15, bytes, 3), 2);
  EXPECT_EQ(table->WatchedInput(15).handle, 1);
  // No byte asked for: the connection is not asked.
  EXPECT_EQ(table->Read(15, bytes, 0), 0);
  EXPECT_EQ(table->Write(15, bytes, -1), 0);
  for (int number : {0, 14, 16}) {
    EXPECT_EQ(table->BytesIn(number), 0);
    EXPECT_EQ(table->BytesOut(number), 0);
    EXPECT_EQ(table->LastCountError(number), 0);
    EXPECT_EQ(table->Read(number, bytes, 3), 0);
    EXPECT_EQ(table->Write(number, bytes, 3), 0);
    EXPECT_FALSE(table->WatchedInput(number).IsSet());
    table->SetDtr(number, true);
    table->Close(number);
  }
  EXPECT_TRUE(calls.dtr.empty());
  EXPECT_TRUE(table->IsOpen(15));
}

TEST_P(PortTableTest, DtrIsSwitchedOnlyOnAChangeAndAlwaysFirstOnANewConnection) {
  ASSERT_TRUE(table->Open(15, "A", line));
  ASSERT_TRUE(table->Open(16, "B", line));
  for (bool on : {true, true, false, false, false, true, true}) table->SetDtr(15, on);
  table->SetDtr(16, true);
  EXPECT_EQ(calls.dtr, (std::vector<std::string>{"/a:1", "/a:0", "/a:1", "/b:1"}));
  // A new connection on the number: its line is the driver's, asked again.
  table->Close(15);
  ASSERT_TRUE(table->Open(15, "A", line));
  table->SetDtr(15, true);
  table->SetDtr(15, true);
  EXPECT_EQ(calls.dtr, (std::vector<std::string>{"/a:1", "/a:0", "/a:1", "/b:1", "/a:1"}));
}

// The connection moves as it is: the number's old one goes, the level of DTR
// goes along (not switched again), and the device stays held here.
TEST_P(PortTableTest, AConnectionMovedToANumberReplacesWhatTheNumberHeld) {
  ASSERT_TRUE(table->Open(1000, "A", line));
  ASSERT_TRUE(table->Open(15, "B", line));
  table->SetDtr(1000, true);
  table->Renumber(1000, 15);
  EXPECT_EQ(calls.closed, std::vector<std::string>{"/b"});
  EXPECT_FALSE(table->IsOpen(1000));
  ASSERT_TRUE(table->IsOpen(15));
  EXPECT_EQ(table->WatchedInput(15).handle, 1);  // the connection to /a
  table->SetDtr(15, true);
  EXPECT_EQ(calls.dtr, std::vector<std::string>{"/a:1"});
  EXPECT_FALSE(table->Open(16, "A-LINK", line));
  EXPECT_EQ(table->LastOpenFailure().kind, PortFailureKind::HeldHere);
  // From a number that holds none, or onto itself: nothing changes.
  table->Renumber(1000, 15);
  table->Renumber(15, 15);
  EXPECT_TRUE(table->IsOpen(15));
  EXPECT_EQ(calls.closed, std::vector<std::string>{"/b"});
  EXPECT_EQ(calls.opened, (std::vector<std::string>{"/a", "/b"}));
}

TEST_P(PortTableTest, ASearchHandsOnTheDevicesOfTheNamesThatHaveOne) {
  int serviced = 0;
  table->BeginSearch({"B", "NONE", "A", ""}, [&] { ++serviced; });
  EXPECT_EQ(calls.searched, (std::vector<std::string>{"/b", "/a"}));
  EXPECT_EQ(serviced, 1);
  table->EndSearch();
  EXPECT_EQ(calls.searchesEnded, 1);
}

INSTANTIATE_TEST_SUITE_P(DeviceToldOrNot, PortTableTest, ::testing::Bool());

}  // namespace
