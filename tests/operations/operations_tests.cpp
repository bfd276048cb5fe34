// The four operations as chains of stages, run on a link over the emulated
// device into a step log: the lines each writes for the device's chip and
// faults, and the lines on why a search found nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "link/link.h"
#include "objects/objects.h"
#include "operations/operations.h"
#include "os/serial_ports.h"
#include "os/termination.h"
#include "tests/link/link_fixture.h"
#include "tests/support/fake_port.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_link_host.h"

namespace {

using operations::OperationKind;
using Lines = std::vector<std::string>;

// The step log as a list shows it: a line added at the end, or written over.
struct RecordedLog : operations::StepLog {
  Lines lines;
  void AddLine(int line, const std::string& text) override {
    EXPECT_EQ(line, static_cast<int>(lines.size())) << text;
    lines.push_back(text);
  }
  void WriteOverLine(int line, const std::string& text) override {
    ASSERT_LT(line, static_cast<int>(lines.size())) << text;
    lines[line] = text;
  }
};

using OperationsTest = linktest::LinkTest;
using OperationRun = testsupport::FreshStateTest;

// Each operation with the programmer on COM3, the image erased but where a
// case sets it: the chip and the device's faults, and the log they give.
struct OperationCase {
  const char* what;
  OperationKind kind;
  std::function<void(emulator::ProgrammerDevice&, image::ChipBytes&)> arrange;
  Lines log;
};

void Nothing(emulator::ProgrammerDevice&, image::ChipBytes&) {}

TEST_F(OperationRun, EachOperationWritesItsStagesAndStopsAtTheFirstThatFails) {
  const OperationCase cases[] = {
      {"read", OperationKind::Read, Nothing, {"Программатор пойман", "Чтение завершено!", "Делов та!"}},
      {"read of two copies that differ",
       OperationKind::Read,
       [](auto& device, auto&) { device.FaultSettings().secondCopyDiffersAt = 7; },
       {"Программатор пойман", "Микросхема памяти испорчена"}},
      {"compare",
       OperationKind::Compare,
       Nothing,
       {"Программатор пойман", "Полное совпадение!", "Делов та!"}},
      {"compare with another chip",
       OperationKind::Compare,
       [](auto& device, auto&) { device.Chip().Program(100, 0x12); },
       {"Программатор пойман", "Данные НЕ совпадают", "Несовпадающих байтов: 1",
        "Адрес 0064: буфер FF, микросхема 12, биты 11101101"}},
      {"blank check",
       OperationKind::BlankCheck,
       Nothing,
       {"Программатор пойман", "Микросхема полностью стерта!", "Делов та!"}},
      {"blank check of a written chip",
       OperationKind::BlankCheck,
       [](auto& device, auto&) { device.Chip().Program(0, 0x00); },
       {"Программатор пойман", "Микросхема НЕ стерта", "Нестертых байтов: 1",
        "Адрес 0000: микросхема 00, биты 11111111"}},
      {"programming",
       OperationKind::Program,
       [](auto&, auto& image) { image[5] = 0x3C; },
       {"Программатор пойман", "Микросхема готова к программированию", "Микросхема запрограммирована",
        "Проверка прошла успешно", "Микросхема запрограммирована!", "Делов та!"}},
      {"programming a chip that needs erasing",
       OperationKind::Program,
       [](auto& device, auto& image) {
         device.Chip().Program(5, 0x00);
         image[5] = 0x3C;
       },
       {"Программатор пойман", "Требуется стереть микросхему памяти", "Байтов, требующих стирания: 1",
        "Адрес 0005: буфер 3C, микросхема 00, биты 00111100"}},
      {"programming that the device stops answering",
       OperationKind::Program,
       [](auto& device, auto&) { device.FaultSettings().silentAfterBytes = 5000; },
       {"Программатор пойман", "Микросхема готова к программированию", "Программатор не отвечает"}},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.what);
    emulator::ProgrammerDevice device;
    image::ChipBytes image = image::ErasedImage();
    c.arrange(device, image);
    testsupport::OwnedFakePorts ports;
    ports->AddPort("COM3", &device);
    testsupport::RecordingLinkHost host;
    programmer_link::Link link(*ports, host, image);
    ports->SetIdlePollHook([&] { link.NoProgressTick(); });
    RecordedLog log;
    EXPECT_TRUE(operations::RunOperation(operations::OperationOf(c.kind), link, log, {"COM3"}).caught);
    EXPECT_EQ(log.lines, c.log);
  }
}

// Told to end as a step begins (the signal comes with its line), a run
// says nothing of the device: the step's line stays as it began, with no
// "не отвечает" or "не найден" over it, and no reasons follow, so that the
// stop's own line is the first to say what happened.
TEST_F(OperationRun, AStopBySignalLeavesTheStepUnderWayAsItBegan) {
  os::InstallTerminationHandlers();
  struct Case {
    const char* what;
    OperationKind kind;
    std::string signalledAt;  // the line whose start brings the signal
    Lines log;
  };
  const Case cases[] = {
      {"the search", OperationKind::Read, operations::kSearching, {operations::kSearching}},
      {"a read", OperationKind::Read, "Чтение микросхемы", {operations::kCaught, "Чтение микросхемы"}},
      {"a programming run",
       OperationKind::Program,
       "Старт программирования",
       {operations::kCaught, "Микросхема готова к программированию", "Старт программирования"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emulator::ProgrammerDevice device;
    image::ChipBytes image = image::ErasedImage();
    image[5] = 0x3C;
    testsupport::OwnedFakePorts ports;
    ports->AddPort("COM3", &device);
    testsupport::RecordingLinkHost host;
    programmer_link::Link link(*ports, host, image);
    ports->SetIdlePollHook([&] { link.NoProgressTick(); });
    struct SignallingLog : RecordedLog {
      std::string at;
      void AddLine(int line, const std::string& text) override {
        RecordedLog::AddLine(line, text);
        if (text == at) std::raise(SIGTERM);
      }
    } log;
    log.at = c.signalledAt;
    operations::RunOperation(operations::OperationOf(c.kind), link, log, {"COM3"});
    EXPECT_EQ(os::PendingTermination(), SIGTERM);
    os::ForgetTermination();
    EXPECT_EQ(log.lines, c.log);
  }
}

TEST_F(OperationsTest, ASearchThatFindsNothingSaysWhyForEachPort) {
  ports->AddPort("COM3");  // opens; nothing answers
  os::PortFailure denied;
  denied.kind = os::PortFailureKind::PermissionDenied;
  denied.devicePath = "/dev/ttyUSB0";
  ports->AddFailingPort("COM33", denied);
  RecordedLog log;
  EXPECT_FALSE(operations::RunOperation(operations::OperationOf(OperationKind::Read), link, log).caught);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines[0], "Программатор не найден");
  const Lines reasons(log.lines.begin() + 1, log.lines.end());
  EXPECT_EQ(reasons, operations::WhyNotFound(link.SearchOutcomes()));
  EXPECT_EQ(link.OperationStatus(), objects::StatusNoAnswer);
}

// A port the search opens with less protection from other programs than
// usual is said in a line of its own, after the search's line and before
// any byte goes to it, with what still protects it; the operation goes on
// as ever, and its lines follow.
TEST_F(OperationRun, APortWithLessProtectionIsSaidBeforeItsHandshake) {
  struct Case {
    const char* what;
    bool withoutLock;
    int unseenProcesses;
    std::string search;  // the port named, or "" for the whole search
    emulator::Faults faults;
    Lines log;
  };
  const std::string unlocked =
      "COM33 (/dev/ttyUSB0): открыт без своего файла блокировки (/run/lock/LCK..ttyUSB0 не создать); от "
      "других программ порт защищают только flock и флаг исключительного доступа";
  const std::string unseen =
      "COM33 (/dev/ttyUSB0): не видно, не держат ли его процессы вне этого пространства имён пользователей "
      "(процессов: 3); от других программ порт защищают только файлы блокировки, flock и флаг "
      "исключительного доступа";
  const std::string both =
      "COM33 (/dev/ttyUSB0): открыт без своего файла блокировки (/run/lock/LCK..ttyUSB0 не создать); не "
      "видно, не держат ли его процессы вне этого пространства имён пользователей (процессов: 1); от "
      "других программ порт защищают только flock и флаг исключительного доступа";
  emulator::Faults silent;
  silent.silentAfterBytes = 0;
  const Case cases[] = {
      {"without a lock file",
       true,
       0,
       "",
       {},
       {"Программатор пойман", unlocked, "Чтение завершено!", "Делов та!"}},
      {"holders unseen",
       false,
       3,
       "COM33",
       {},
       {"Программатор пойман", unseen, "Чтение завершено!", "Делов та!"}},
      {"both", true, 1, "", {}, {"Программатор пойман", both, "Чтение завершено!", "Делов та!"}},
      {"both, and nothing answers",
       true,
       1,
       "COM33",
       silent,
       {"Программатор не найден", both, "COM33 (/dev/ttyUSB0): не отвечает"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emulator::ProgrammerDevice device;
    device.FaultSettings() = c.faults;
    image::ChipBytes image = image::ErasedImage();
    testsupport::OwnedFakePorts ports;
    ports->AddPort("COM33", &device);
    os::PortFailure opened;
    opened.devicePath = "/dev/ttyUSB0";
    opened.lockFile = c.withoutLock ? "/run/lock/LCK..ttyUSB0" : "";
    opened.withoutLock = c.withoutLock;
    opened.unseenProcesses = c.unseenProcesses;
    ports->SetOpenedFailure("COM33", opened);
    testsupport::RecordingLinkHost host;
    programmer_link::Link link(*ports, host, image);
    ports->SetIdlePollHook([&] { link.NoProgressTick(); });
    struct NoticeLog : RecordedLog {
      const testsupport::FakePorts* ports = nullptr;
      std::vector<std::size_t> sentAtNotice;
      void AddNotice(int line, const std::string& text) override {
        sentAtNotice.push_back(ports->Sent().size());
        RecordedLog::AddLine(line, text);
      }
    } log;
    log.ports = &*ports;
    operations::RunOperation(operations::OperationOf(OperationKind::Read), link, log, {c.search});
    EXPECT_EQ(log.lines, c.log);
    EXPECT_EQ(log.sentAtNotice, std::vector<std::size_t>{0}) << "one notice, before the first byte";
  }
}

// One line per port passed over: its COM name, the device it stands for
// where that differs, and why.
TEST(WhyNotFound, NamesEachPortAndItsReason) {
  using Kind = programmer_link::PortOutcome::Kind;
  using Failure = os::PortFailureKind;
  struct Case {
    programmer_link::PortOutcome outcome;
    const char* line;
  };
  const Case cases[] = {
      {{"COM33", Kind::Silent, {Failure::None, "/dev/ttyUSB0", 0, "", 0}},
       "COM33 (/dev/ttyUSB0): не отвечает"},
      {{"COM3", Kind::NotAProgrammer, {Failure::None, "COM3", 0, "", 0}},
       "COM3: ответил, но это не программатор"},
      {{"COM40", Kind::OutOfStep, {Failure::None, "/dev/ttyUSB7", 0, "", 0}},
       "COM40 (/dev/ttyUSB7): отвечает не по протоколу"},
      {{"COM1", Kind::NotOpened, {Failure::NotATerminal, "/dev/ttyS0", 0, "", 0}},
       "COM1 (/dev/ttyS0): это не последовательный порт"},
      {{"COM2", Kind::NotOpened, {Failure::LockedByProcess, "", 0, "", 0}},
       "COM2: заблокирован файлом блокировки без номера процесса"},
      {{"COM2", Kind::NotOpened, {Failure::LockedByProcess, "", 42, "minicom", 0}},
       "COM2: заблокирован файлом блокировки программы minicom (PID 42)"},
      // The lock file named, where the ports tell it: the one to look at or remove.
      {{"COM33",
        Kind::NotOpened,
        {Failure::LockedByProcess, "/dev/ttyUSB0", 0, "", 0, "/run/lock/LCK..ttyUSB0"}},
       "COM33 (/dev/ttyUSB0): заблокирован файлом блокировки без номера процесса (/run/lock/LCK..ttyUSB0)"},
      {{"COM33",
        Kind::NotOpened,
        {Failure::LockedByProcess, "/dev/ttyUSB0", 42, "", 0, "/run/lock/LCK..ttyUSB0"}},
       "COM33 (/dev/ttyUSB0): заблокирован файлом блокировки процесса с PID 42 (/run/lock/LCK..ttyUSB0)"},
      {{"COM4", Kind::NotOpened, {Failure::OpenInProcess, "", 7, "", 0}}, "COM4: занят процессом с PID 7"},
      {{"COM4", Kind::NotOpened, {Failure::OpenInProcess, "", 7, "brltty", 0}},
       "COM4: занят программой brltty (PID 7); помогает удаление пакета brltty (sudo apt remove brltty)"},
      {{"COM5", Kind::NotOpened, {Failure::SystemError, "", 0, "", 0}}, "COM5: системная ошибка"},
      {{"COM9", Kind::NotOpened, {Failure::NoDevice, "", 0, "", 0}}, "COM9: нет такого устройства"},
      {{"COM10", Kind::NotOpened, {Failure::HoldersUnseen, "/dev/ttyUSB0", 0, "", 0}},
       "COM10 (/dev/ttyUSB0): не узнать, не занят ли он другой программой: нет /proc"},
      {{"COM11", Kind::NotOpened, {Failure::ExclusiveFlagLeft, "/dev/pts/3", 0, "", 0}},
       "COM11 (/dev/pts/3): занят: на нём остался флаг исключительного доступа, но порт не держит ни одна "
       "программа"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(operations::WhyNotFound({c.outcome}), Lines{c.line}) << c.line;
  }
  EXPECT_EQ(operations::WhyNotFound({}), Lines{operations::kNoSerialPorts});
}

}  // namespace
