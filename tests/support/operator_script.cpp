/*
 * Feeds scripted steps to the toolkit's idle hook, one for each idle call. The hook holds this
 * object's address, so the destructor takes it out again.
 */
#include "tests/support/operator_script.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace testsupport {

OperatorScript::OperatorScript() {
  toolkit::Probe().SetIdleHook([this] { Idle(); });
}

OperatorScript::~OperatorScript() { toolkit::Probe().SetIdleHook(nullptr); }

OperatorScript& OperatorScript::Then(std::function<void()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

void OperatorScript::Idle() {
  if (!steps_.empty()) {
    // Taken off the queue before it runs, so a step that itself waits gets the next step, not
    // itself again.
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step();
    return;
  }
  if (overruns_++ == 0) ADD_FAILURE() << "the code under test waits beyond the operator script";
  for (int window = 0; window < 2; ++window) {
    toolkit::Ui().EnableWindow(window, true);
    toolkit::Probe().RequestClose(window);
  }
  if (overruns_ > 1000) std::abort();  // nothing ends the wait: stop rather than hang
}

}  // namespace testsupport
