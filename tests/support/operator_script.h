// Acts as the operator: each time the code under test waits for an event
// with nothing queued, the next step of the script runs (a click, a close
// request, a check of what is on screen). A wait after the last step fails
// the test and asks every window to close, so a test never hangs.
#pragma once

#include <deque>
#include <functional>

namespace testsupport {

class OperatorScript {
 public:
  OperatorScript();
  ~OperatorScript();
  OperatorScript(const OperatorScript&) = delete;
  OperatorScript& operator=(const OperatorScript&) = delete;

  OperatorScript& Then(std::function<void()> step);
  bool Done() const { return steps_.empty(); }

 private:
  void Idle();
  std::deque<std::function<void()>> steps_;
  int overruns_ = 0;
};

}  // namespace testsupport
