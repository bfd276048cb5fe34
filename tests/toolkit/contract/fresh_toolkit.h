// The toolkit as a contract test expects to find it, on either backend: no
// window open and no event left for one, the recording editor installed
// with a fresh record, scripted requesters with an empty script, and no
// signal to end pending.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

void ResetToolkit();

class FreshToolkitTest : public ::testing::Test {
 protected:
  FreshToolkitTest() { ResetToolkit(); }
  ~FreshToolkitTest() override { ResetToolkit(); }
};

}  // namespace testsupport
