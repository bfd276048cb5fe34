// The platform's serial ports, each connection held under an object number.
// A number that holds no connection makes every operation do nothing (and
// give 0). Bytes pass both ways unaltered, all 256 values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/input_to_watch.h"

namespace os {

enum class Parity { None };
enum class StopBits { One };

struct LineSettings {
  int baud = 9600;
  int dataBits = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
  bool ctsFlowControl = false;
  bool rtsOn = false;
  // Read time-outs: between two bytes, and in total per byte plus a constant.
  int readIntervalMs = 100;
  int readPerByteMs = 10;
  int readConstantMs = 100;
  // Write time-out in total: per byte plus a constant.
  int writePerByteMs = 100;
  int writeConstantMs = 10;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens the named port exclusively and applies the settings. Only once the
  // new connection is configured does it replace what the number held; on
  // any failure the number keeps what it had and nothing stays open.
  virtual bool Open(int number, const std::string& name, const LineSettings& settings) = 0;
  virtual void Close(int number) = 0;
  virtual bool IsOpen(int number) const = 0;
  // Bytes received and not yet read; -1 when the driver reports an error.
  virtual int BytesIn(int number) = 0;
  // Bytes written and not yet sent; -1 when the driver reports an error
  // (a device that vanished), so that no one waits for the queue forever.
  virtual int BytesOut(int number) = 0;
  // Reads up to count bytes within the read time-outs; gives the count read.
  virtual int Read(int number, std::uint8_t* buffer, int count) = 0;
  // Queues the bytes within the write time-out; gives the count written.
  virtual int Write(int number, const std::uint8_t* buffer, int count) = 0;
  virtual void SetDtr(int number, bool on) = 0;
  virtual void CloseAll() = 0;
  // What an event wait can watch for the connection's input (so that it
  // wakes when the device answers); none when the number holds no
  // connection or the ports have nothing to watch.
  virtual InputToWatch WatchedInput(int number) const {
    (void)number;
    return {};
  }
};

// The ports of this process: the installed set. Until a program installs
// one, a set on which every open fails, so that nothing reaches a real
// device unasked.
SerialPorts& Ports();
// Installs a set of ports (the application the system's, tests a fake);
// gives the previous one.
std::unique_ptr<SerialPorts> InstallPorts(std::unique_ptr<SerialPorts> ports);

// The ports on which every open fails.
std::unique_ptr<SerialPorts> MakeNoSerialPorts();

// This system's serial ports, named COM1 to COM255.
std::unique_ptr<SerialPorts> MakeSystemSerialPorts();

// The same ports, which also take a device file's path as a name (a name
// that starts with "/"): a command line names a port either way. The
// kernel's active console stays out under every name.
std::unique_ptr<SerialPorts> MakeSystemSerialPortsAlsoByPath();

// The device file this system's ports open for a port name ("" when the
// name has none); and the COMn name of a device file, followed through its
// links ("" when the table has none for it).
std::string DevicePathOf(const std::string& portName);
std::string ComNameOf(const std::string& devicePath);

}  // namespace os
