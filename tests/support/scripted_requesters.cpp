/*
 * Answers each requester from the front of a queue for its kind, so answers come back in the order
 * a test gave them.
 */
#include "tests/support/scripted_requesters.h"

#include <gtest/gtest.h>

#include "toolkit/toolkit.h"

namespace testsupport {

RequesterScript& Requesters() {
  // One script lives for the whole program, so whatever a test leaves in it stays until Reset.
  static RequesterScript script;
  return script;
}

void RequesterScript::Reset() {
  calls_.clear();
  boxAnswers_.clear();
  openAnswers_.clear();
  saveAnswers_.clear();
}

bool RequesterScript::Exhausted() const {
  return boxAnswers_.empty() && openAnswers_.empty() && saveAnswers_.empty();
}

int RequesterScript::ShowMessageBox(const std::string& title, const std::string& text, unsigned flags) {
  // Logged before the queue is checked, so an unscripted box shows up in Calls() too.
  calls_.push_back({RequesterCall::MessageBox, title, text, flags, {}, {}, 0});
  if (boxAnswers_.empty()) {
    ADD_FAILURE() << "unscripted message box: " << title << " / " << text;
    return toolkit::IdOk;
  }
  int answer = boxAnswers_.front();
  boxAnswers_.pop_front();
  return answer;
}

std::string RequesterScript::ShowFileDialog(RequesterCall::Kind kind, const std::string& title,
                                            const std::string& defaultName, const std::string& filter,
                                            int filterIndex) {
  calls_.push_back({kind, title, {}, 0, defaultName, filter, filterIndex});
  // A reference, so that pop_front below takes the answer off the script itself, not off a copy.
  auto& answers = kind == RequesterCall::OpenFile ? openAnswers_ : saveAnswers_;
  if (answers.empty()) {
    ADD_FAILURE() << "unscripted file dialog: " << title;
    return {};
  }
  std::string path = answers.front();
  answers.pop_front();
  return path;
}

}  // namespace testsupport
