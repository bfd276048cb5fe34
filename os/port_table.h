// The serial ports of every system: one table of connections under their
// object numbers, over a system's own connections. The table keeps what is
// the same everywhere: the device each name stands for, the refusal of a
// device this process already holds, a new connection that replaces the
// number's old one only once it is configured, the reason of the last failed
// open, the DTR line switched only on a change of level (always the first
// time on a connection), moving a connection to another number, and closing
// one or all. The system opens and
// configures, counts, reads, writes, switches DTR and gives what to watch.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/serial_ports.h"

namespace os {

// One open, configured connection of a system.
class PortConnection {
 public:
  virtual ~PortConnection() = default;
  // The system's number for the device, by which it is known under another
  // name (a link to it); 0 where the system's names are its only identity.
  virtual std::uint64_t DeviceNumber() const { return 0; }
  // As SerialPorts' calls of the same names, for this connection; Read and
  // Write are only asked for one byte or more.
  virtual int BytesIn() = 0;
  virtual int BytesOut() = 0;
  virtual int LastCountError() const = 0;
  virtual int Read(std::uint8_t* buffer, int count) = 0;
  virtual int Write(const std::uint8_t* buffer, int count) = 0;
  // Sets the line, whatever it was.
  virtual void SetDtr(bool on) = 0;
  virtual InputToWatch WatchedInput() = 0;
};

// How one system names its devices and opens them.
class PortSystem {
 public:
  // Whether the table holds a connection to the device of this number.
  using HeldHere = std::function<bool(std::uint64_t deviceNumber)>;

  virtual ~PortSystem() = default;
  // The device a port name stands for; "" when it stands for none.
  virtual std::string DeviceOf(const std::string& name) = 0;
  // Whether a failure names the device beside the port name (where the
  // port names are the system's own, nothing is told beside them).
  virtual bool TellsDevice() const { return true; }
  // Opens the device exclusively and applies the settings; on any failure
  // gives none, with its kind and what the system told in failure, and
  // leaves nothing open.
  virtual std::unique_ptr<PortConnection> Open(const std::string& device, const LineSettings& settings,
                                               const HeldHere& heldHere, PortFailure* failure) = 0;
  // As SerialPorts' BeginSearch and EndSearch, with the devices of the names.
  virtual void BeginSearch(const std::vector<std::string>& devices, const std::function<void()>& service) {
    (void)devices;
    (void)service;
  }
  virtual void EndSearch() {}
};

class PortTable : public SerialPorts {
 public:
  explicit PortTable(std::unique_ptr<PortSystem> system);
  ~PortTable() override;

  bool Open(int number, const std::string& name, const LineSettings& settings) override;
  PortFailure LastOpenFailure() const override { return lastFailure_; }
  void BeginSearch(const std::vector<std::string>& names, const std::function<void()>& service) override;
  void EndSearch() override;
  void Close(int number) override;
  void Renumber(int from, int to) override;
  bool IsOpen(int number) const override;
  int BytesIn(int number) override;
  int BytesOut(int number) override;
  int LastCountError(int number) const override;
  int Read(int number, std::uint8_t* buffer, int count) override;
  int Write(int number, const std::uint8_t* buffer, int count) override;
  // On a USB adapter every DTR call is a control transfer, and the link
  // raises the line after every byte it reads: a call that would leave the
  // line as it is is not made. (A line the driver has not, as on a
  // pseudo-terminal, refuses every call alike: asking again changes nothing.)
  void SetDtr(int number, bool on) override;
  void CloseAll() override;
  InputToWatch WatchedInput(int number) const override;

 private:
  struct Entry {
    std::string device;
    std::unique_ptr<PortConnection> connection;
    std::optional<bool> dtr;  // the level last set; unknown (the driver's) until the first call
  };

  PortConnection* Find(int number) const;
  PortFailure TryOpen(int number, const std::string& name, const LineSettings& settings);

  std::unique_ptr<PortSystem> system_;
  std::map<int, Entry> entries_;
  PortFailure lastFailure_;
};

// Each system's library gives its own connections: those of
// MakeSystemSerialPorts(), and of MakeSystemSerialPortsAlsoByPath().
std::unique_ptr<PortSystem> MakeSystemPortSystem();
std::unique_ptr<PortSystem> MakeSystemPortSystemAlsoByPath();

}  // namespace os
