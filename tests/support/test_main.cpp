// Every test program runs with the toolkit started on Qt's offscreen
// platform, as the application would, but with scripted requesters.
#include <gtest/gtest.h>

#include <cstdlib>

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
  return RUN_ALL_TESTS();
}
