// The fixture of the link tests: the process-wide state fresh, fake ports
// and a recording link host installed, and the no-progress counter ticked by
// hand on every poll that finds nothing, so a silent device times out at its
// fourth empty poll instead of after 3-4 s. No window is opened.
#pragma once

#include <gtest/gtest.h>

#include "emulator/programmer_device.h"
#include "link/discovery.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "tests/support/fake_port.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_link_host.h"

namespace linktest {

constexpr int kPort = objects::kProgrammerPort;

class LinkTest : public testsupport::FreshStateTest {
 protected:
  LinkTest() { ports->SetIdlePollHook(programmer_link::NoProgressTick); }

  // The programmer on COM3, opened on object 15.
  void OpenProgrammer() {
    ports->AddPort("COM3", &device);
    ASSERT_TRUE(ports->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  }

  testsupport::InstalledFakePorts ports;
  testsupport::InstalledRecordingHost host;
  emulator::ProgrammerDevice device;
};

}  // namespace linktest
