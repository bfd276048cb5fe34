#include "link/transactions.h"

#include <algorithm>
#include <memory>

#include "link/link_host.h"
#include "link/serial_link.h"

namespace programmer_link {
namespace {

using image::ChipBytes;
using image::ChipImage;
using image::kChipSize;

// Shows a transaction's phase and its progress range while it runs, and
// clears both on every way out.
class ProgressDisplay {
 public:
  ProgressDisplay(const char* phaseText, int maximum) {
    Host().SetProgressMaximum(maximum);
    Host().ShowPhaseText(phaseText);
  }
  ~ProgressDisplay() {
    Host().SetProgressValue(0);
    Host().ShowPhaseText("");
  }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Show(int value) { Host().SetProgressValue(value); }
};

// Both copies must agree, address by address.
bool IsStable(const ChipDump& dump) {
  return std::equal(dump.begin(), dump.begin() + kChipSize, dump.begin() + kChipSize);
}

// Fails the transaction at the first address whose chip byte does not pass.
template <typename Test>
void TestEveryAddress(const ChipBytes& chip, Test passes) {
  for (int address = 0; address < kChipSize; ++address) {
    if (!passes(address, chip[address])) {
      SetOperationStatus(StatusMismatch);
      return;
    }
  }
}

void CopyIntoImage(const ChipBytes& chip) {
  ChipImage() = chip;
  Host().ShowImageRead();
}

void MatchImage(const ChipBytes& chip) {
  TestEveryAddress(chip, [](int address, std::uint8_t byte) { return byte == ChipImage()[address]; });
}

void MatchErased(const ChipBytes& chip) {
  TestEveryAddress(chip, [](int, std::uint8_t byte) { return byte == image::kErasedByte; });
}

// Programming only turns 1 bits into 0: the image fits over the chip when
// every 1 bit of the image is still 1 on the chip.
void MatchProgrammable(const ChipBytes& chip) {
  TestEveryAddress(chip, [](int address, std::uint8_t byte) {
    std::uint8_t wanted = ChipImage()[address];
    return byte == image::kErasedByte || (wanted & byte) == wanted;
  });
}

void Evaluate(const ChipDump& dump, DumpWork work) {
  if (!IsStable(dump)) {
    SetOperationStatus(StatusUnstable);
    return;
  }
  ChipBytes firstCopy;
  std::copy(dump.begin(), dump.begin() + kChipSize, firstCopy.begin());
  work(firstCopy);
}

}  // namespace

void DumpChip(const char* phaseText, DumpWork work) {
  auto dump = std::make_unique<ChipDump>();
  dump->fill(0);
  SendCommandByte(CmdDump);
  SetNoProgressTicks(0);
  int received = 0;
  SetOperationStatus(StatusOk);
  ProgressDisplay progress(phaseText, kDumpBytes);
  ReceiveLoop([&](std::uint8_t byte) {
    (*dump)[received++] = byte;
    SetNoProgressTicks(0);
    progress.Show(received);
    if (received == kDumpBytes) {
      SendCommandByte(CmdEnd);
      Evaluate(*dump, work);
      return Exchange::Ends;
    }
    SendDataByte(HostAck);
    return Exchange::GoesOn;
  });
}

void ReadChip() { DumpChip("Ну, понеслась родимая…", CopyIntoImage); }
void CompareChip() { DumpChip("Секундочку", MatchImage); }
void BlankCheckChip() { DumpChip("Проверка на чистоту, идет", MatchErased); }
void CheckProgrammable() { DumpChip("Ну, понеслась родимая…", MatchProgrammable); }
void VerifyProgrammed() { DumpChip("Еще немного", MatchImage); }

void ProgramChip() {
  SendCommandByte(CmdProgram);
  SetNoProgressTicks(0);
  int sent = 0;
  SetOperationStatus(StatusOk);
  ProgressDisplay progress("Ждёмс", kChipSize);
  ReceiveLoop([&](std::uint8_t answer) {
    SetNoProgressTicks(0);
    progress.Show(sent);
    if (sent == kChipSize) {
      SendCommandByte(CmdEnd);
      return Exchange::Ends;
    }
    if (answer != DeviceAck) {
      SetOperationStatus(StatusMismatch);
      return Exchange::Ends;
    }
    SendDataByte(ChipImage()[sent++]);
    return Exchange::GoesOn;
  });
}

}  // namespace programmer_link
