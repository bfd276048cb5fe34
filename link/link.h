// The link to the programmer as one object: made from a port set, a link
// host and the chip image, it owns the result code of the last exchange,
// the no-progress counter and the remembered port name, and runs every
// exchange on object 15 of its ports. A read puts the chip into its image;
// a compare, a check and a programming run take the image from there. The
// application builds one at its start-up; the command line, tests and
// benchmarks build their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/chip_image.h"
#include "objects/objects.h"
#include "os/serial_ports.h"

namespace programmer_link {

class LinkHost;
class HandshakesAtOnce;

using objects::Status;

// What a handler says after taking a byte: it has sent the exchange's next
// byte and wants the next answer, or it has set the result code, sent what
// it had to send, and the exchange is over.
enum class Exchange { GoesOn, Ends };
using ByteHandler = std::function<Exchange(std::uint8_t byte)>;

// How the last search left a port that is there and was not the programmer,
// so that the operator can be told why.
struct PortOutcome {
  enum class Kind {
    NotOpened,       // `failure` says why
    Silent,          // it opened; nothing answered the handshake
    NotAProgrammer,  // it opened; what answered was not the programmer
    OutOfStep,       // it opened; more bytes at once came than the handshake has
  };
  std::string comName;
  Kind kind = Kind::NotOpened;
  os::PortFailure failure;  // with the device the name stands for, in every kind
};

class Link;
// The work done with the first copy of a stable dump; it sets
// StatusMismatch when its test fails.
using DumpWork = void (*)(Link& link, const image::ChipBytes& chip);

class Link {
 public:
  // None is owned; all must outlive the link.
  Link(os::SerialPorts& ports, LinkHost& host, image::ChipBytes& image)
      : ports_(ports), host_(host), image_(image) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  os::SerialPorts& Ports() const { return ports_; }
  LinkHost& Host() const { return host_; }
  image::ChipBytes& Image() const { return image_; }

  // ---- state
  Status OperationStatus() const { return operationStatus_; }
  void SetOperationStatus(Status status) { operationStatus_ = status; }
  // 1000 ms ticks since the device last showed progress.
  int NoProgressTicks() const { return noProgressTicks_; }
  void SetNoProgressTicks(int ticks) { noProgressTicks_ = ticks; }
  void NoProgressTick() { ++noProgressTicks_; }
  // The port name the latest search last tried to open; "" until the first.
  const std::string& LastPortName() const { return lastPortName_; }
  void SetLastPortName(std::string name) { lastPortName_ = std::move(name); }

  // ---- primitives (serial_link.h says what each does)
  void SendCommandByte(std::uint8_t value);
  void SendDataByte(std::uint8_t value);
  void ReceiveLoop(const ByteHandler& handler);
  // While set, the exchange under way ends with CmdEnd (a dump, a
  // programming run): the receive loop sends it when the process is told to
  // end (os/termination.h) and gives StatusNoAnswer.
  void SetEndByteDue(bool due) { endByteDue_ = due; }

  // ---- discovery (discovery.h)
  void IdentifyProgrammer();
  void FindProgrammer();
  // The search of a command line that names the port: that port only, with
  // the same open and handshake (a connection object 15 held is closed
  // first); StatusNoAnswer when it does not open or the device does not
  // answer, and then nothing stays open.
  void FindProgrammerAt(const std::string& portName);
  // The ports of the last search that are there, in the order it last tried
  // them; empty after a search that found the programmer.
  const std::vector<PortOutcome>& SearchOutcomes() const { return searchOutcomes_; }
  // Called by a search on a port it has just opened with less protection
  // from other programs than usual (no lock file of its own, holders it
  // cannot see: os::PortFailure says which), before the handshake's first
  // byte goes: its name, and what the open told.
  using OpenedNotice = std::function<void(const std::string& portName, const os::PortFailure& opened)>;
  void SetOpenedNotice(OpenedNotice notice) { openedNotice_ = std::move(notice); }

  // The chip as the last transaction found it: the first copy of a stable
  // dump, so that a judgement can say where the chip differs. Empty after a
  // dump that was cut short or unstable, and after a programming run, which
  // changes the chip.
  const std::optional<image::ChipBytes>& ChipRead() const { return chipRead_; }
  void SetChipRead(std::optional<image::ChipBytes> chip) { chipRead_ = chip; }

  // ---- transactions (transactions.h)
  void DumpChip(const char* phaseText, DumpWork work);
  void ReadChip();
  void CompareChip();
  void BlankCheckChip();
  void CheckProgrammable();
  void VerifyProgrammed();
  void ProgramChip();

 private:
  // The primitives' rules on any number: the search's handshakes in flight
  // hold their connections under numbers of their own.
  void WaitForEmptyTransmitQueue(int number);
  void WriteByte(int number, std::uint8_t value);
  void SendCommandByteOn(int number, std::uint8_t value);
  void ReadAwayAnswersInFlight(std::span<const int> numbers);
  void StopForTermination();
  void NoteOutcome(PortOutcome::Kind kind, const os::PortFailure& failure);
  PortOutcome::Kind FailedHandshake() const;
  void TellOpened(const std::string& portName, const os::PortFailure& opened);
  friend class HandshakesAtOnce;

  os::SerialPorts& ports_;
  LinkHost& host_;
  image::ChipBytes& image_;
  Status operationStatus_ = objects::StatusOk;
  int noProgressTicks_ = 0;
  std::string lastPortName_;
  bool endByteDue_ = false;
  // How the last handshake went, where it did not find the programmer:
  // one byte that was not the reply, or more bytes at once than it has.
  bool identifyAnswered_ = false;
  bool identifyOutOfStep_ = false;
  int waitingAtTimeOut_ = 0;  // the bytes the last receive loop left unread when it timed out
  std::vector<PortOutcome> searchOutcomes_;
  OpenedNotice openedNotice_;
  std::optional<image::ChipBytes> chipRead_;
};

}  // namespace programmer_link
