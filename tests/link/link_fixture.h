// The fixture of the link tests: fake ports installed, the link's
// process-wide state fresh, and the no-progress counter ticked by hand on
// every poll that finds nothing, so a silent device times out at its fourth
// empty poll instead of after 3-4 s.
#pragma once

#include <gtest/gtest.h>

#include "emulator/programmer_device.h"
#include "link/discovery.h"
#include "link/serial_link.h"
#include "platform/objects.h"
#include "tests/support/fake_port.h"

namespace linktest {

constexpr int kPort = platform::kProgrammerPort;

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    programmer_link::SetNoProgressTicks(0);
    programmer_link::SetOperationStatus(programmer_link::StatusOk);
    programmer_link::SetLastPortName("");
    ports->SetIdlePollHook(programmer_link::NoProgressTick);
  }

  // The programmer on COM3, opened on object 15.
  void OpenProgrammer() {
    ports->AddPort("COM3", &device);
    ASSERT_TRUE(ports->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  }

  testsupport::InstalledFakePorts ports;
  emulator::ProgrammerDevice device;
};

}  // namespace linktest
