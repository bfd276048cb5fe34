// The process-wide state put back as a test expects to find it: no toolkit
// window open and no event left for one, a fresh record behind the
// recording editor (installed as the editor component), fresh scripted
// requesters, the default title caption, an erased chip image, and the
// link's status, no-progress counter, last port name and host as a new
// process has them, with no signal pending.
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
