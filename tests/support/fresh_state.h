// What stays process-wide put back as a test expects to find it: no toolkit
// window open and no event left for one, a fresh record behind the
// recording editor (installed as the editor component), fresh scripted
// requesters, and no signal pending. The serial ports, the link, its host,
// the chip image and the title caption are not among them: each test builds
// its own.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

void ResetProcessState();

// Installs scripted requesters with an empty script.
void InstallFreshRequesters();

// A test whose every case starts on the fresh state and leaves it behind.
class FreshStateTest : public ::testing::Test {
 protected:
  FreshStateTest() { ResetProcessState(); }
  ~FreshStateTest() override { ResetProcessState(); }
};

}  // namespace testsupport
