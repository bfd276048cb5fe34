// Every test program runs with the toolkit started on Qt's offscreen
// platform, as the application would, but with scripted requesters.
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/installed_ports.h"
#include "os/serial_ports.h"
#include "tests/support/fake_port.h"
#include "tests/support/fresh_state.h"
#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the Qt toolkit's; Windows has no other
#endif
  toolkit::Toolkit toolkit;
  // No test may block on a real modal box: unscripted requesters fail the test.
  testsupport::InstallFreshRequesters();
  // Before any test runs, so that a test without fake ports reaches no device.
  os::InstallPorts(testsupport::MakePortsNobodyInstalled());
  return RUN_ALL_TESTS();
}
