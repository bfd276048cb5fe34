// The Win32 toolkit's tests start the toolkit as the program does, with
// scripted requesters: no test may block on a real modal box.
#include <gtest/gtest.h>

#include "tests/toolkit/contract/fresh_toolkit.h"
#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  toolkit::Toolkit toolkit;
  testsupport::ResetToolkit();
  return RUN_ALL_TESTS();
}
