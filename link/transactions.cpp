/*
 * Runs the dump and programming exchanges with the device, and judges a dumped chip against the
 * image or the erased state. Both kinds send a command and then work inside a ReceiveLoop handler,
 * which answers the device byte by byte until the exchange ends. A dump is judged only once all
 * its bytes have come and its two copies agree. The status starts as StatusOk, so later steps
 * write it only to report a failure.
 */
#include "link/transactions.h"

#include <algorithm>
#include <memory>

#include "link/link.h"
#include "link/link_host.h"
#include "link/serial_link.h"

namespace programmer_link {
namespace {

using image::ChipBytes;
using image::kChipSize;

// Shows a transaction's phase and its progress range while it runs, and
// clears both on every way out.
class ProgressDisplay {
 public:
  ProgressDisplay(LinkHost& host, const char* phaseText, int maximum) : host_(host) {
    host_.SetProgressMaximum(maximum);
    host_.ShowPhaseText(phaseText);
  }
  ~ProgressDisplay() {
    host_.SetProgressValue(0);
    host_.ShowPhaseText("");
  }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Show(int value) { host_.SetProgressValue(value); }

 private:
  LinkHost& host_;
};

// Marks the exchange as one that ends with CmdEnd while it runs.
class EndByteDue {
 public:
  // StopForTermination goes by this mark when it decides whether to send CmdEnd, so it has to be
  // set before ReceiveLoop starts.
  explicit EndByteDue(Link& link) : link_(link) { link_.SetEndByteDue(true); }
  ~EndByteDue() { link_.SetEndByteDue(false); }
  EndByteDue(const EndByteDue&) = delete;
  EndByteDue& operator=(const EndByteDue&) = delete;

 private:
  Link& link_;
};

// Both copies must agree, address by address.
bool IsStable(const ChipDump& dump) {
  return std::equal(dump.begin(), dump.begin() + kChipSize, dump.begin() + kChipSize);
}

// Fails the transaction at the first address whose chip byte does not pass.
template <typename Test>
void TestEveryAddress(Link& link, const ChipBytes& chip, Test passes) {
  // Leaves the status alone when every address passes, so the StatusOk set by DumpChip stands.
  for (int address = 0; address < kChipSize; ++address) {
    if (!passes(address, chip[address])) {
      link.SetOperationStatus(StatusMismatch);
      return;
    }
  }
}

void CopyIntoImage(Link& link, const ChipBytes& chip) {
  link.Image() = chip;
  link.Host().ShowImageRead();
}

void MatchImage(Link& link, const ChipBytes& chip) {
  const ChipBytes& image = link.Image();
  TestEveryAddress(link, chip, [&](int address, std::uint8_t byte) { return byte == image[address]; });
}

void MatchErased(Link& link, const ChipBytes& chip) {
  TestEveryAddress(link, chip, [](int, std::uint8_t byte) { return byte == image::kErasedByte; });
}

// Programming only turns 1 bits into 0: the image fits over the chip when
// every 1 bit of the image is still 1 on the chip.
void MatchProgrammable(Link& link, const ChipBytes& chip) {
  const ChipBytes& image = link.Image();
  TestEveryAddress(link, chip, [&](int address, std::uint8_t byte) {
    std::uint8_t wanted = image[address];
    // A chip byte 0x5F can take 0x5A, as 0x5A & 0x5F is 0x5A; 0xF0 cannot, as 0x5A & 0xF0 is only
    // 0x50.
    return byte == image::kErasedByte || (wanted & byte) == wanted;
  });
}

void Evaluate(Link& link, const ChipDump& dump, DumpWork work) {
  if (!IsStable(dump)) {
    link.SetOperationStatus(StatusUnstable);
    return;
  }
  ChipBytes firstCopy;
  std::copy(dump.begin(), dump.begin() + kChipSize, firstCopy.begin());
  // Stored before the judgement runs, so that the chip's bytes are at hand for listing differences
  // after a StatusMismatch.
  link.SetChipRead(firstCopy);
  work(link, firstCopy);
}

}  // namespace

void Link::DumpChip(const char* phaseText, DumpWork work) {
  auto dump = std::make_unique<ChipDump>();
  dump->fill(0);
  // Forgets the previous chip first: after a time-out or an unstable dump, old bytes must not pass
  // for this chip's.
  SetChipRead(std::nullopt);
  SendCommandByte(CmdDump);
  SetNoProgressTicks(0);
  int received = 0;
  SetOperationStatus(StatusOk);
  ProgressDisplay progress(Host(), phaseText, kDumpBytes);
  EndByteDue endByte(*this);
  // The loop raises DTR before it calls the handler, so HostAck goes out with DTR on, while CmdEnd
  // drops it again. Of the 4096 bytes the first 4095 are each answered with HostAck and the last
  // with CmdEnd; ending there also keeps received within the dump.
  ReceiveLoop([&](std::uint8_t byte) {
    (*dump)[received++] = byte;
    SetNoProgressTicks(0);
    progress.Show(received);
    if (received == kDumpBytes) {
      SendCommandByte(CmdEnd);
      Evaluate(*this, *dump, work);
      return Exchange::Ends;
    }
    SendDataByte(HostAck);
    return Exchange::GoesOn;
  });
}

void Link::ReadChip() { DumpChip(kReadPhaseText, CopyIntoImage); }
void Link::CompareChip() { DumpChip(kComparePhaseText, MatchImage); }
void Link::BlankCheckChip() { DumpChip(kBlankCheckPhaseText, MatchErased); }
void Link::CheckProgrammable() { DumpChip(kReadPhaseText, MatchProgrammable); }
void Link::VerifyProgrammed() { DumpChip(kVerifyPhaseText, MatchImage); }

void Link::ProgramChip() {
  SetChipRead(std::nullopt);
  SendCommandByte(CmdProgram);
  SetNoProgressTicks(0);
  int sent = 0;
  SetOperationStatus(StatusOk);
  ProgressDisplay progress(Host(), kProgramPhaseText, kChipSize);
  EndByteDue endByte(*this);
  ReceiveLoop([&](std::uint8_t answer) {
    SetNoProgressTicks(0);
    progress.Show(sent);
    // Comes before the test of the answer because 2048 bytes take 2049 answers: the first releases
    // address 0, the last only follows address 2047.
    if (sent == kChipSize) {
      SendCommandByte(CmdEnd);
      return Exchange::Ends;
    }
    if (answer != DeviceAck) {
      SetOperationStatus(StatusMismatch);
      return Exchange::Ends;
    }
    SendDataByte(Image()[sent++]);
    return Exchange::GoesOn;
  });
}

}  // namespace programmer_link
