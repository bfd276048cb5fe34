// The four operations of the programmer dialog over the real serial port
// adapter, against the programmer-emulator tool on a pseudo-terminal, with
// the real no-progress timer: the way an operator works a chip.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>

#include "dialogs/programmer_dialog.h"
#include "dialogs/toolkit_link_host.h"
#include "image/chip_image.h"
#include "image/hex_view.h"
#include "link/discovery.h"
#include "link/link.h"
#include "objects/objects.h"
#include "os/linux/termios_serial_ports.h"
#include "os/serial_ports.h"
#include "tests/support/emulator_process.h"
#include "tests/support/fresh_state.h"
#include "tests/support/operator_script.h"
#include "tests/support/recording_editor.h"
#include "tests/support/temp_dir.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using toolkit::Probe;
using toolkit::Ui;
using namespace objects;  // object numbers

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class PtyProgramming : public testsupport::FreshStateTest {};

TEST_F(PtyProgramming, ProgramReadCompareAndBlankCheckAnEmulatedChip) {
  testsupport::TempWorkingDir folder;
  const std::string chipFile = folder.File("chip.bin");
  testsupport::EmulatorProcess emulator({"--chip", chipFile});
  ASSERT_FALSE(emulator.TerminalPath().empty());
  // The programmer answers on COM7 only; every other name is absent.
  const std::string terminal = emulator.TerminalPath();
  auto ports = os::MakeTermiosSerialPorts(
      [terminal](const std::string& name) { return name == "COM7" ? terminal : std::string(); });

  ASSERT_TRUE(Ui().OpenWindow(kMainWindow, 725, 600, "main"));
  image::CreateHexView();
  image::ChipBytes written;
  for (int i = 0; i < image::kChipSize; ++i) written[i] = static_cast<std::uint8_t>(i * 13 + 1);
  image::ChipBytes buffer = written;
  dialogs::ToolkitLinkHost host(buffer);
  programmer_link::Link link(*ports, host, buffer);

  std::vector<std::string> lastLines;
  auto press = [&lastLines](int button) {
    return [&lastLines, button] {
      int count = Probe().CountItems(kStepLog);
      if (count > 0) lastLines.push_back(Probe().ItemText(kStepLog, count - 1));
      Probe().Click(button);
    };
  };
  testsupport::OperatorScript script;
  script.Then(press(kBlankCheckButton))
      .Then(press(kProgramButton))
      .Then([&] {
        buffer = image::ErasedImage();  // so the read has something to bring back
        press(kReadButton)();
      })
      .Then(press(kCompareButton))
      .Then([&] {
        lastLines.push_back(Probe().ItemText(kStepLog, Probe().CountItems(kStepLog) - 1));
        Probe().RequestClose(kDialogWindow);
      });
  dialogs::RunProgrammerDialog(link);

  EXPECT_EQ(lastLines, (std::vector<std::string>(4, "Делов та!")));
  EXPECT_EQ(buffer, written);
  EXPECT_EQ(testsupport::Editor().text, image::FormatHexDump(written));
  EXPECT_EQ(link.LastPortName(), "COM7");

  Ui().CloseAll();
  ports.reset();  // closes the terminal
  EXPECT_EQ(emulator.Stop(), 0);
  EXPECT_EQ(ReadFile(chipFile), std::string(written.begin(), written.end()));
}

}  // namespace
