// Every test program runs with the toolkit started on Qt's offscreen
// platform, as the application would, but with scripted requesters.
#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/toolkit.h"
#include "tests/support/fresh_state.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  toolkit::Toolkit toolkit;
  // No test may block on a real modal box: unscripted requesters fail the test.
  testsupport::InstallFreshRequesters();
  return RUN_ALL_TESTS();
}
