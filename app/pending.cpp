// Placeholders for the commands whose modules are not in yet.
#include "dialogs/programmer_dialog.h"
#include "dialogs/settings_dialog.h"
#include "image/image_files.h"
#include "settings/settings.h"
#include "platform/serial_ports.h"
namespace image { void OpenImageFile() {} void SaveImageFileAs() {} }
namespace dialogs { void RunProgrammerDialog() {} void RunSettingsDialog() {} }
namespace settings { void LoadSettings() {} }
namespace platform {
namespace {
// Keeps no state: Open refuses every port, so IsOpen can give a constant false and closing has
// nothing to undo.
struct NoPorts : SerialPorts {
  bool Open(int, const std::string&, const LineSettings&) override { return false; }
  void Close(int) override {}
  bool IsOpen(int) const override { return false; }
  int BytesIn(int) override { return 0; }
  int BytesOut(int) override { return 0; }
  // Gives a count of 0 and leaves the buffer untouched, so a caller must go by the count, not the
  // bytes.
  int Read(int, std::uint8_t*, int) override { return 0; }
  int Write(int, const std::uint8_t*, int) override { return 0; }
  void SetDtr(int, bool) override {}
  void CloseAll() override {}
};
}
// Each call makes a new object, owned by the caller.
std::unique_ptr<SerialPorts> MakePosixSerialPorts() { return std::make_unique<NoPorts>(); }
}
