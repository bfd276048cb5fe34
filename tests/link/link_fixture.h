// The fixture of the link tests: the process-wide state fresh, a link on
// fake ports, a recording link host and an erased image of its own, and the
// no-progress counter ticked by hand on every poll that finds nothing, so a
// silent device times out at its fourth empty poll instead of after 3-4 s.
// No window is opened.
#pragma once

#include <gtest/gtest.h>

#include "emulator/programmer_device.h"
#include "image/chip_image.h"
#include "link/discovery.h"
#include "link/link.h"
#include "link/serial_link.h"
#include "objects/objects.h"
#include "tests/support/fake_port.h"
#include "tests/support/fresh_state.h"
#include "tests/support/recording_link_host.h"

namespace linktest {

constexpr int kPort = objects::kProgrammerPort;

class LinkTest : public testsupport::FreshStateTest {
 protected:
  LinkTest() {
    host.RecordImagesOf(image);
    ports->SetIdlePollHook([this] { link.NoProgressTick(); });
  }

  // The programmer on COM3, opened on object 15.
  void OpenProgrammer() {
    ports->AddPort("COM3", &device);
    ASSERT_TRUE(ports->Open(kPort, "COM3", programmer_link::kProgrammerLineSettings));
  }

  testsupport::OwnedFakePorts ports;
  testsupport::RecordingLinkHost host;
  emulator::ProgrammerDevice device;
  image::ChipBytes image = image::ErasedImage();
  programmer_link::Link link{*ports, host, image};
};

}  // namespace linktest
