// The programmer dialog driven as the operator would, against the emulated
// device on a fake port: its window, the step log of every operation and
// outcome, the busy state, and the hand-made modality.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/programmer_dialog.h"
#include "dialogs/toolkit_link_host.h"
#include "emulator/programmer_device.h"
#include "image/chip_image.h"
#include "image/hex_view.h"
#include "link/discovery.h"
#include "link/link.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "os/serial_ports.h"
#include "os/system_error.h"
#include "tests/support/fake_port.h"
#include "tests/support/fresh_state.h"
#include "tests/support/operator_script.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace {

using image::ChipBytes;
using toolkit::Probe;
using toolkit::Ui;
using Lines = std::vector<std::string>;
using namespace objects;  // object numbers

ChipBytes Filled(std::uint8_t value) {
  ChipBytes bytes;
  bytes.fill(value);
  return bytes;
}

// The value is the address XOR 0x5A cut to a byte, so it repeats every 256 addresses and
// neighbouring bytes always differ. Address 0 holds 5A, and address 7FF holds FF ^ 5A = A5. The
// expected log lines below spell out these values, so a change of the constant must be carried
// through them as well.
ChipBytes Pattern() {
  ChipBytes bytes;
  for (int i = 0; i < image::kChipSize; ++i) bytes[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  return bytes;
}

// Reads the rows as the gadget holds them at the moment of the call, so the tests call it from a
// script step, before that step asks the dialog to close.
Lines StepLog() {
  Lines lines;
  for (int i = 0; i < Probe().CountItems(kStepLog); ++i) lines.push_back(Probe().ItemText(kStepLog, i));
  return lines;
}

// Each test gets its own ports, device, image and link. A test queues the operator's steps in a
// script and then calls RunProgrammerDialog, which returns only once a step has asked the window
// to close. The checks on open gadgets therefore sit inside the steps, and the checks on what is
// left behind follow the call.
class ProgrammerDialogTest : public testsupport::FreshStateTest {
 protected:
  void SetUp() override {
    // The dialog disables the main window while it is open and a read shows its result there, so
    // both the window and its hex view have to exist before any dialog is run.
    ASSERT_TRUE(Ui().OpenWindow(kMainWindow, 725, 600, "main"));
    image::CreateHexView();
    image::RenderHexView(image_);
    // The programmer sits on COM3, the only port there is; silence is timed
    // out by ticking the counter by hand on each empty poll.
    ports_->AddPort("COM3", &device_);
    ports_->SetIdlePollHook([this] { link_.NoProgressTick(); });
  }
  void TearDown() override { EXPECT_TRUE(testsupport::Requesters().Exhausted()); }

  // Opens the dialog, presses the button, reads the step log, closes.
  Lines Press(int button) {
    // Both steps are queued before the dialog starts, because the call below does not return until
    // the second one closes the window. The second step gets its turn after the operation of the
    // first has ended, so it sees the whole log. The ASSERT leaves only its own lambda, not Press.
    // Done() then confirms that the dialog did not end before both steps had run.
    Lines lines;
    testsupport::OperatorScript script;
    script.Then([button] { ASSERT_TRUE(Probe().Click(button)); }).Then([&lines] {
      lines = StepLog();
      Probe().RequestClose(kDialogWindow);
    });
    dialogs::RunProgrammerDialog(link_);
    EXPECT_TRUE(script.Done());
    return lines;
  }

  // The order of these members matters: host_ and link_ are built from the ones above them, and
  // are destroyed before them. Tests assign new bytes to image_ in place, since the link was built
  // on this very object and a read writes its result into it.
  testsupport::OwnedFakePorts ports_;
  emulator::ProgrammerDevice device_;
  image::ChipBytes image_ = image::ErasedImage();
  dialogs::ToolkitLinkHost host_{image_};
  programmer_link::Link link_{*ports_, host_, image_};
};

TEST_F(ProgrammerDialogTest, WindowHasItsGadgetsInPlace) {
  struct Gadget {
    int number;
    int x, y, width, height;
    const char* text;
  } gadgets[] = {
      {kStepLog, 10, 10, 300, 200, ""},
      {kProgramButton, 320, 10, 160, 40, "Программировать"},
      {kReadButton, 320, 60, 160, 40, "Читать"},
      {kCompareButton, 320, 110, 160, 40, "Сравнить с буфером"},
      {kBlankCheckButton, 320, 160, 160, 40, "Проверка на чистоту"},
      {kPhaseText, 10, 220, 250, 20, ""},
      {kProgressBar, 10, 240, 470, 30, ""},
  };
  // Starts as false so that a step that never ran fails the check after the dialog, instead of
  // passing unnoticed.
  bool mainDisabled = false;
  testsupport::OperatorScript script;
  script.Then([&] {
    EXPECT_EQ(Probe().WindowTitle(kDialogWindow), "ZARMEK");
    mainDisabled = !Probe().IsWindowEnabled(kMainWindow);
    for (const Gadget& g : gadgets) {
      int geometry[4] = {};
      ASSERT_TRUE(Probe().GadgetGeometry(g.number, geometry)) << g.number;
      EXPECT_EQ(std::vector<int>(geometry, geometry + 4), (std::vector<int>{g.x, g.y, g.width, g.height}))
          << g.number;
      EXPECT_EQ(Probe().Text(g.number), g.text) << g.number;
    }
    EXPECT_EQ(Probe().CountItems(kStepLog), 0);
    EXPECT_EQ(Ui().State(kProgressBar), 0);
    // The maximum is 0 only until the first operation. After one it stays at 4096, as the busy
    // state test expects, while the bar's state goes back to 0.
    EXPECT_EQ(Probe().Attribute(kProgressBar, toolkit::kAttributeProgressMaximum), 0);
    Probe().RequestClose(kDialogWindow);
  });
  dialogs::RunProgrammerDialog(link_);
  EXPECT_TRUE(mainDisabled);
  EXPECT_TRUE(Probe().IsWindowEnabled(kMainWindow));
  EXPECT_FALSE(Probe().IsWindowOpen(kDialogWindow));
}

// Host bytes before programming starts: CmdIdentify, then the check's dump
// (CmdDump, 4095 acknowledgements, CmdEnd).
constexpr long kBytesBeforeProgramming = 1 + 4097;

// Every operation and outcome, and the step log it leaves.
TEST_F(ProgrammerDialogTest, StepLogOfEveryOperationAndOutcome) {
  const Lines caught = {"Программатор пойман"};
  // Prepends the line for a found programmer, which opens the log of every case but the last,
  // where the search itself fails.
  auto then = [&caught](Lines more) {
    Lines lines = caught;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  struct Case {
    const char* what;
    int button;
    ChipBytes chip;
    ChipBytes image;
    std::function<void(emulator::Faults&)> fault;
    Lines expected;
  };
  const ChipBytes erased = Filled(0xFF);
  // One byte with all its bits at 0. Against the pattern's 5A at address 0, the bits to be brought
  // back to 1 are 01011010; against a blank chip's FF they are all eight, which is why the two
  // logs name different bits for the same chip.
  ChipBytes notBlank = erased;
  notBlank[0] = 0x00;
  auto none = [](emulator::Faults&) {};
  // An erased chip against the pattern differs wherever the pattern is not
  // 0xFF (all but the 8 addresses ending in 0xA5); the log lists the first 16.
  Lines erasedAgainstPattern = {"Данные НЕ совпадают", "Несовпадающих байтов: 2040"};
  // The bits are the XOR of buffer and chip: at address 0, 5A ^ FF = A5, printed as 10100101. No
  // address from 0 to 15 ends in A5, so the first 16 differences are exactly these addresses,
  // without a gap.
  for (int address = 0; address < 16; ++address) {
    // Cyrillic letters take two bytes each in UTF-8, so a line is 74 bytes and its terminator
    // makes 75. A wording longer by more than 5 bytes would be cut by snprintf and no longer match
    // the log.
    char line[80];
    std::snprintf(line, sizeof line, "Адрес %04X: буфер %02X, микросхема FF, биты %s", address,
                  address ^ 0x5A, std::bitset<8>(address ^ 0x5A ^ 0xFF).to_string().c_str());
    erasedAgainstPattern.push_back(line);
  }
  // The fault numbers choose the stage that fails. Silence 10 bytes after kBytesBeforeProgramming
  // (4098) falls into programming; adding 2050 for the programming and 30 more moves it into the
  // verifying dump. Refused answers count from 1: the 5th stops programming with an error, while
  // the 2048th belongs to address 7FF and comes to light only in the verify, as A5 against FF,
  // bits 01011010. Silence after 2, 50 or 3000 bytes falls within the first dump.
  const Case cases[] = {
      {"program", kProgramButton, erased, Pattern(), none,
       then({"Микросхема готова к программированию", "Микросхема запрограммирована",
             "Проверка прошла успешно", "Микросхема запрограммирована!", "Делов та!"})},
      {"program over a chip that cannot take it", kProgramButton, notBlank, Pattern(), none,
       then({"Требуется стереть микросхему памяти", "Байтов, требующих стирания: 1",
             "Адрес 0000: буфер 5A, микросхема 00, биты 01011010"})},
      {"program an unstable chip", kProgramButton, erased, Pattern(),
       [](emulator::Faults& f) { f.secondCopyDiffersAt = 100; }, then({"Микросхема памяти испорчена"})},
      {"program, silent while programming", kProgramButton, erased, Pattern(),
       [](emulator::Faults& f) { f.silentAfterBytes = kBytesBeforeProgramming + 10; },
       then({"Микросхема готова к программированию", "Программатор не отвечает"})},
      {"program, a byte refused", kProgramButton, erased, Pattern(),
       [](emulator::Faults& f) { f.refusedProgramAnswer = 5; },
       then({"Микросхема готова к программированию", "Ошибка программирования"})},
      {"program, the last byte not taken", kProgramButton, erased, Pattern(),
       [](emulator::Faults& f) { f.refusedProgramAnswer = 2048; },
       then({"Микросхема готова к программированию", "Микросхема запрограммирована", "Обнаружена ошибка",
             "Несовпадающих байтов: 1", "Адрес 07FF: буфер A5, микросхема FF, биты 01011010"})},
      {"program, silent while verifying", kProgramButton, erased, Pattern(),
       [](emulator::Faults& f) { f.silentAfterBytes = kBytesBeforeProgramming + 2050 + 30; },
       then({"Микросхема готова к программированию", "Микросхема запрограммирована",
             "Программатор не отвечает"})},
      {"read", kReadButton, Pattern(), erased, none, then({"Чтение завершено!", "Делов та!"})},
      {"read an unstable chip", kReadButton, Pattern(), erased,
       [](emulator::Faults& f) { f.secondCopyDiffersAt = 2047; }, then({"Микросхема памяти испорчена"})},
      {"read, silent", kReadButton, Pattern(), erased, [](emulator::Faults& f) { f.silentAfterBytes = 50; },
       then({"Программатор не отвечает"})},
      {"compare", kCompareButton, Pattern(), Pattern(), none, then({"Полное совпадение!", "Делов та!"})},
      {"compare a different chip", kCompareButton, erased, Pattern(), none, then(erasedAgainstPattern)},
      {"compare an unstable chip", kCompareButton, Pattern(), Pattern(),
       [](emulator::Faults& f) { f.secondCopyDiffersAt = 0; }, then({"Микросхема памяти испорчена"})},
      {"compare, silent", kCompareButton, Pattern(), Pattern(),
       [](emulator::Faults& f) { f.silentAfterBytes = 3000; }, then({"Программатор не отвечает"})},
      {"blank check", kBlankCheckButton, erased, Pattern(), none,
       then({"Микросхема полностью стерта!", "Делов та!"})},
      {"blank check a used chip", kBlankCheckButton, notBlank, erased, none,
       then({"Микросхема НЕ стерта", "Нестертых байтов: 1", "Адрес 0000: микросхема 00, биты 11111111"})},
      {"blank check an unstable chip", kBlankCheckButton, erased, erased,
       [](emulator::Faults& f) { f.secondCopyDiffersAt = 7; }, then({"Микросхема памяти испорчена"})},
      {"blank check, silent", kBlankCheckButton, erased, erased,
       [](emulator::Faults& f) { f.silentAfterBytes = 2; }, then({"Программатор не отвечает"})},
      {"not a programmer",
       kReadButton,
       erased,
       erased,
       [](emulator::Faults& f) { f.identifyReply = 0x7A; },
       {"Программатор не найден", "COM3: ответил, но это не программатор"}},
  };
  for (const Case& c : cases) {
    // A new device for each case keeps one case's faults and chip contents out of the next. The
    // chip is loaded and the fault set before the port is given the device, so the search already
    // meets the faulty one.
    emulator::ProgrammerDevice device;
    device.Chip().Load(c.chip);
    c.fault(device.FaultSettings());
    ports_->SetDevice("COM3", &device);
    image_ = c.image;
    EXPECT_EQ(Press(c.button), c.expected) << c.what;
    Ui().CloseWindow(kDialogWindow);
    // The link keeps its port open from one press to the next. Closing it here, while this case's
    // device still exists, makes the next case search again and find its own device.
    ports_->CloseAll();
  }
}

// What the dialog gives back of where the chip differs, after the presses
// of one session: the last compare's or verify's differences, all of them
// (none when the chip held the image); a read that replaced the image
// leaves nothing; the other operations, and a compare that judged nothing,
// change nothing.
TEST_F(ProgrammerDialogTest, TheResultHoldsWhereTheLastJudgedChipDiffers) {
  using Differing = std::optional<std::vector<int>>;
  // The fault is applied within the step, not before the dialog, so a session can begin with a
  // good operation and go on with a faulty one. The `none` function leaves the settings as they
  // are; it does not clear a fault set by an earlier step.
  struct Step {
    int button;
    std::function<void(emulator::Faults&)> fault;  // set just before the press
  };
  struct Case {
    const char* what;
    ChipBytes chip;
    ChipBytes image;
    std::vector<Step> steps;
    // An empty optional means that no judgement stands, an empty vector that the chip was judged
    // and held the image. The cases depend on keeping the two apart.
    Differing differing;
  };
  auto none = [](emulator::Faults&) {};
  auto unstable = [](emulator::Faults& f) { f.secondCopyDiffersAt = 9; };
  // Flips a single bit: the pattern has 79 at address 123, the chip gets 69.
  ChipBytes oneByte = Pattern();
  oneByte[0x123] ^= 0x10;
  // Data line D2 stuck at 0: every address whose pattern byte has bit 2 set.
  ChipBytes stuckBit = Pattern();
  std::vector<int> bit2;
  for (int a = 0; a < image::kChipSize; ++a) {
    if (Pattern()[a] & 0x04) bit2.push_back(a);
    // Clears bit 2 and leaves the others, so addresses whose pattern byte already has a 0 there
    // still match. Bit 2 of 5A is 0, so the differing addresses are those with their own bit 2 set
    // (4 to 7, 12 to 15 and so on), 1024 in all. That is far beyond the 16 the step log lists, so
    // a result cut to the log's length would fail.
    stuckBit[a] &= 0xFB;
  }
  ChipBytes notBlank = Filled(0xFF);
  notBlank[0] = 0x00;
  // In the read and compare case the read first copies the odd byte into the image, hence no
  // differences. A chip that needs erasing stops the run before any verify, so nothing is judged.
  // In the last case the compare finds the erased chip different, and the later verify must
  // replace that list with an empty one.
  const Case cases[] = {
      {"nothing pressed", oneByte, Pattern(), {}, std::nullopt},
      {"a chip that holds the image", Pattern(), Pattern(), {{kCompareButton, none}}, std::vector<int>{}},
      {"one byte", oneByte, Pattern(), {{kCompareButton, none}}, std::vector<int>{0x123}},
      {"a stuck data bit across all addresses", stuckBit, Pattern(), {{kCompareButton, none}}, bit2},
      {"a read after the compare",
       oneByte,
       Pattern(),
       {{kCompareButton, none}, {kReadButton, none}},
       std::nullopt},
      {"a compare after a read: the chip is the image",
       oneByte,
       Pattern(),
       {{kReadButton, none}, {kCompareButton, none}},
       std::vector<int>{}},
      {"a blank check after the compare",
       oneByte,
       Pattern(),
       {{kCompareButton, none}, {kBlankCheckButton, none}},
       std::vector<int>{0x123}},
      {"an unstable compare after it",
       oneByte,
       Pattern(),
       {{kCompareButton, none}, {kCompareButton, unstable}},
       std::vector<int>{0x123}},
      {"a programming run whose last byte was not taken",
       Filled(0xFF),
       Pattern(),
       {{kProgramButton, [](emulator::Faults& f) { f.refusedProgramAnswer = 2048; }}},
       std::vector<int>{0x7FF}},
      {"a programming run over a chip that needs erasing",
       notBlank,
       Pattern(),
       {{kProgramButton, none}},
       std::nullopt},
      {"a good programming run after a compare",
       Filled(0xFF),
       Pattern(),
       {{kCompareButton, none}, {kProgramButton, none}},
       std::vector<int>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emulator::ProgrammerDevice device;
    device.Chip().Load(c.chip);
    ports_->SetDevice("COM3", &device);
    image_ = c.image;
    testsupport::OperatorScript script;
    for (const Step& step : c.steps) {
      // The step and the device are captured by reference. Both outlive the call that runs the
      // script: the steps belong to the case table and the device to this iteration. With no steps
      // at all, the script only closes the dialog.
      script.Then([&device, &step] {
        step.fault(device.FaultSettings());
        ASSERT_TRUE(Probe().Click(step.button));
      });
    }
    script.Then([] { Probe().RequestClose(kDialogWindow); });
    const dialogs::ProgrammerDialogResult result = dialogs::RunProgrammerDialog(link_);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(result.differing, c.differing);
    ports_->CloseAll();
  }
}

TEST_F(ProgrammerDialogTest, NoProgrammerAnywhere) {
  ports_->SetDevice("COM3", nullptr);  // the port is there, nothing answers on it
  for (int button : {kProgramButton, kReadButton, kCompareButton, kBlankCheckButton}) {
    EXPECT_EQ(Press(button), (Lines{"Программатор не найден", "COM3: не отвечает"})) << button;
    // A failed search leaves COM1 as the last port name, even though COM3 was the port tried.
    // After a successful one the name is that of the port found.
    EXPECT_EQ(link_.LastPortName(), "COM1");
  }
}

// After "Программатор не найден" the step log says, one line per port that
// is there and in the order the search tried them, why it was passed over:
// its name, its device and the reason, with the cure where one is known.
// The same lines go to standard error.
TEST_F(ProgrammerDialogTest, ANotFoundSearchSaysWhyForEachPort) {
  using Failure = os::PortFailureKind;
  // A null line marks a port that must be passed over in silence.
  struct Case {
    const char* comName;
    os::PortFailure failure;
    const char* line;
  };
  // The system's wording differs between platforms, so it is taken from the same helper and not
  // spelled out. The string is a named variable because the table below keeps only its c_str(),
  // which must stay valid until the expected lines are built.
  const std::string systemError = "COM240 (/dev/ttyK): системная ошибка: " + os::SystemErrorText(EMFILE);
  // The rows run from the highest COM number down, the order in which the search tries them, and
  // the expected log is built in row order. A new row has to keep to that order. COM40 and then
  // COM3 follow after the loop for the same reason.
  const Case cases[] = {
      {"COM255",
       {Failure::PermissionDenied, "/dev/ttyA", 0, "", EACCES},
       "COM255 (/dev/ttyA): нет прав на открытие; обычно помогает членство в группе dialout"},
      {"COM250",
       {Failure::OpenInProcess, "/dev/ttyB", 4321, "minicom", 0},
       "COM250 (/dev/ttyB): занят программой minicom (PID 4321)"},
      {"COM249",
       {Failure::OpenInProcess, "/dev/ttyC", 812, "ModemManager", 0},
       "COM249 (/dev/ttyC): занят программой ModemManager (PID 812); помогает правило udev с "
       "ENV{ID_MM_DEVICE_IGNORE}=\"1\" или удаление пакета modemmanager"},
      {"COM248",
       {Failure::OpenInProcess, "/dev/ttyD", 733, "brltty", 0},
       "COM248 (/dev/ttyD): занят программой brltty (PID 733); помогает удаление пакета brltty "
       "(sudo apt remove brltty)"},
      {"COM247",
       {Failure::OpenInProcess, "/dev/ttyE", 99, "", 0},
       "COM247 (/dev/ttyE): занят процессом с PID 99"},
      {"COM246",
       {Failure::LockedByProcess, "/dev/ttyF", 4321, "minicom", 0},
       "COM246 (/dev/ttyF): заблокирован файлом блокировки программы minicom (PID 4321)"},
      {"COM245",
       {Failure::LockedByProcess, "/dev/ttyG", 0, "", 0},
       "COM245 (/dev/ttyG): заблокирован файлом блокировки без номера процесса"},
      {"COM244",
       {Failure::HeldExclusively, "/dev/ttyH", 0, "", 0},
       "COM244 (/dev/ttyH): занят другой программой"},
      {"COM243", {Failure::HeldHere, "/dev/ttyI", 0, "", 0}, "COM243 (/dev/ttyI): уже занят этой программой"},
      {"COM242",
       {Failure::NotATerminal, "/dev/null", 0, "", ENOTTY},
       "COM242 (/dev/null): это не последовательный порт"},
      {"COM241",
       {Failure::SettingsRefused, "/dev/ttyJ", 0, "", 0},
       "COM241 (/dev/ttyJ): не принял настройки линии 9600 8N1"},
      {"COM240", {Failure::SystemError, "/dev/ttyK", 0, "", EMFILE}, systemError.c_str()},
      {"COM239", {Failure::NoDevice, "/dev/ttyL", 0, "", ENOENT}, nullptr},  // not there: no line
  };
  Lines expected = {"Программатор не найден"};
  for (const Case& c : cases) {
    ports_->AddFailingPort(c.comName, c.failure);
    if (c.line) expected.push_back(c.line);
  }
  // A port that opens and answers, but with the wrong identify byte, gets a line of its own,
  // different from the silent COM3. COM40 is added with a device path and so shows it in brackets;
  // COM3 was added in SetUp without one and appears by name alone.
  emulator::ProgrammerDevice notAProgrammer;
  notAProgrammer.FaultSettings().identifyReply = 0x7C;
  ports_->AddPort("COM40", &notAProgrammer, "/dev/ttyUSB7");
  expected.push_back("COM40 (/dev/ttyUSB7): ответил, но это не программатор");
  ports_->SetDevice("COM3", nullptr);
  expected.push_back("COM3: не отвечает");

  testing::internal::CaptureStderr();
  const Lines lines = Press(kReadButton);
  const std::string standardError = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, expected);
  std::string told;
  for (const std::string& line : expected) told += line + "\n";
  // Looks for the whole block within the captured text, not for equality: the lines must stand
  // together and in order, but other output may surround them.
  EXPECT_NE(standardError.find(told), std::string::npos) << standardError;
}

// With no serial port at all, one line says so, there and on standard error.
TEST_F(ProgrammerDialogTest, ANotFoundSearchWithNoPortAtAll) {
  // Turns the COM3 that SetUp added into a port with no device behind it. Such a port gets no
  // line, so the list of reasons is empty and the single line about no ports takes its place.
  ports_->AddFailingPort("COM3", {os::PortFailureKind::NoDevice, "", 0, "", 0});
  testing::internal::CaptureStderr();
  const Lines lines = Press(kCompareButton);
  const std::string standardError = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, (Lines{"Программатор не найден", "Последовательных портов нет"}));
  EXPECT_NE(standardError.find("Программатор не найден\nПоследовательных портов нет\n"), std::string::npos)
      << standardError;
}

// The image starts out erased, so the pattern found in it and in the editor can only have come
// from the chip.
TEST_F(ProgrammerDialogTest, ReadShowsTheChipInTheMainWindow) {
  device_.Chip().Load(Pattern());
  Press(kReadButton);
  EXPECT_EQ(image_, Pattern());
  EXPECT_EQ(testsupport::Editor().text, image::FormatHexDump(Pattern()));
}

// The fixture's device starts with an erased chip, so programming can go ahead without loading one
// first.
TEST_F(ProgrammerDialogTest, ProgramWritesTheImageIntoTheChip) {
  image_ = Pattern();
  Press(kProgramButton);
  EXPECT_EQ(device_.Chip().Contents(), Pattern());
}

// While an operation runs the buttons are disabled, the timer runs and
// Alt+F4 of the main window is bound; afterwards all is as before.
TEST_F(ProgrammerDialogTest, BusyStateHoldsExactlyWhileAnOperationRuns) {
  // The flags start as true and are ANDed at every poll, so a single poll with the wrong state
  // leaves them false for good. They would also stay true if no poll ever came, which is why the
  // polls are counted.
  struct Seen {
    bool buttonsDisabled = true;
    bool timerRunning = true;
    bool altF4Bound = true;
    long polls = 0;
  } seen;
  ports_->SetPollHook([&seen](long) {
    ++seen.polls;
    for (int button : {kProgramButton, kReadButton, kCompareButton, kBlankCheckButton})
      seen.buttonsDisabled = seen.buttonsDisabled && Probe().IsGadgetDisabled(button);
    seen.timerRunning = seen.timerRunning && Probe().IsTimerRunning(kDialogWindow, kNoProgressTimer);
    seen.altF4Bound =
        seen.altF4Bound && Probe().ShortcutEvent(kMainWindow, toolkit::Key::AltF4) == kBusyAltF4Event;
  });
  bool idleAfter = false;
  testsupport::OperatorScript script;
  // The second step runs with the operation over but the dialog still open. The main window must
  // therefore still be disabled here, and is enabled only after the dialog returns. A shortcut
  // event of 0 means that nothing is bound to the key.
  script.Then([] { Probe().Click(kCompareButton); }).Then([&idleAfter] {
    idleAfter = !Probe().IsTimerRunning(kDialogWindow, kNoProgressTimer) &&
                Probe().ShortcutEvent(kMainWindow, toolkit::Key::AltF4) == 0 &&
                !Probe().IsWindowEnabled(kMainWindow) && Ui().State(kProgressBar) == 0 &&
                Probe().Text(kPhaseText).empty() &&
                Probe().Attribute(kProgressBar, toolkit::kAttributeProgressMaximum) == 4096;
    for (int button : {kProgramButton, kReadButton, kCompareButton, kBlankCheckButton})
      idleAfter = idleAfter && !Probe().IsGadgetDisabled(button);
    Probe().RequestClose(kDialogWindow);
  });
  dialogs::RunProgrammerDialog(link_);
  // The dump of a compare is 4096 bytes, two copies of the chip's 2048. A higher count shows that
  // the state was sampled across the whole transfer and not just at its start.
  EXPECT_GT(seen.polls, 4096);
  EXPECT_TRUE(seen.buttonsDisabled);
  EXPECT_TRUE(seen.timerRunning);
  EXPECT_TRUE(seen.altF4Bound);
  EXPECT_TRUE(idleAfter);
  EXPECT_TRUE(Probe().IsWindowEnabled(kMainWindow));
}

// Events taken by the waits inside an operation are gone: a close request
// and a click made meanwhile change nothing once it is over.
TEST_F(ProgrammerDialogTest, EventsDuringAnOperationAreDropped) {
  // Polls 2000 and 3000 both fall in the middle of the blank check's dump. The gadget event is
  // posted directly because the buttons are disabled while an operation runs.
  ports_->SetPollHook([](long poll) {
    if (poll == 2000) Probe().RequestClose(kDialogWindow);
    if (poll == 3000) Probe().PostEvent({toolkit::EventKind::Gadget, kProgramButton});
  });
  bool stillOpen = false;
  Lines lines;
  testsupport::OperatorScript script;
  script.Then([] { Probe().Click(kBlankCheckButton); }).Then([&] {
    stillOpen = Probe().IsWindowOpen(kDialogWindow);
    lines = StepLog();
    Probe().RequestClose(kDialogWindow);
  });
  dialogs::RunProgrammerDialog(link_);
  EXPECT_TRUE(stillOpen);
  // Each operation starts a fresh log, so finding the blank check's lines still there also shows
  // that the posted press of the program button started nothing.
  EXPECT_EQ(lines, (Lines{"Программатор пойман", "Микросхема полностью стерта!", "Делов та!"}));
  EXPECT_EQ(device_.Chip().Contents(), Filled(0xFF));  // no programming ran
}

TEST_F(ProgrammerDialogTest, EachPressStartsAFreshLogAndFindsTheHeldPortFirst) {
  Lines first, second;
  // Holds two things in turn: the total of port opens after the first press, then the difference
  // made by the second. The -1 cannot pass for the expected 0 if the steps never run.
  int opensBetween = -1;
  testsupport::OperatorScript script;
  script.Then([] { Probe().Click(kReadButton); })
      .Then([&] {
        first = StepLog();
        opensBetween = ports_->Opens();
        Probe().Click(kBlankCheckButton);
      })
      .Then([&] {
        second = StepLog();
        opensBetween = ports_->Opens() - opensBetween;
        Probe().RequestClose(kDialogWindow);
      });
  dialogs::RunProgrammerDialog(link_);
  EXPECT_EQ(first, (Lines{"Программатор пойман", "Чтение завершено!", "Делов та!"}));
  EXPECT_EQ(second, (Lines{"Программатор пойман", "Микросхема полностью стерта!", "Делов та!"}));
  // No open during the second press means that the link went on with the COM3 it already held
  // instead of searching the ports again. The programmer is still reported as found, since that
  // line opens the log of each press.
  EXPECT_EQ(opensBetween, 0);
  EXPECT_EQ(link_.LastPortName(), "COM3");
}

}  // namespace
