// The set of ports on which every open fails, so that nothing is ever held:
// what a program has before it chooses its ports.
#pragma once

#include <memory>
#include <string>

#include "os/serial_ports.h"

namespace os {

class NoSerialPorts : public SerialPorts {
 public:
  bool Open(int, const std::string&, const LineSettings&) override { return false; }
  PortFailure LastOpenFailure() const override { return {PortFailureKind::NoDevice, "", 0, "", 0}; }
  void Close(int) override {}
  bool IsOpen(int) const override { return false; }
  int BytesIn(int) override { return 0; }
  int BytesOut(int) override { return 0; }
  int Read(int, std::uint8_t*, int) override { return 0; }
  int Write(int, const std::uint8_t*, int) override { return 0; }
  void SetDtr(int, bool) override {}
  void CloseAll() override {}
};

std::unique_ptr<SerialPorts> MakeNoSerialPorts();

}  // namespace os
