// Scripted requesters: every message box and file dialog the code under
// test shows is recorded and answered from the script. A requester shown
// without a scripted answer fails the test (and answers OK / cancel).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "toolkit/requesters.h"

namespace testsupport {

struct RequesterCall {
  enum Kind { MessageBox, OpenFile, SaveFile } kind;
  std::string title;
  std::string text;  // message boxes
  unsigned flags = 0;
  std::string defaultName;  // file dialogs
  std::string filter;
  int filterIndex = 0;
};

class RequesterScript {
 public:
  void AnswerMessageBox(int answer) { boxAnswers_.push_back(answer); }
  void AnswerOpenFile(const std::string& path) { openAnswers_.push_back(path); }
  void AnswerSaveFile(const std::string& path) { saveAnswers_.push_back(path); }
  const std::vector<RequesterCall>& Calls() const { return calls_; }
  // Forgets calls and answers; tests start with it.
  void Reset();
  // True when every scripted answer was used.
  bool Exhausted() const;

  int ShowMessageBox(const std::string& title, const std::string& text, unsigned flags);
  std::string ShowFileDialog(RequesterCall::Kind kind, const std::string& title,
                             const std::string& defaultName, const std::string& filter, int filterIndex);

 private:
  std::vector<RequesterCall> calls_;
  std::deque<int> boxAnswers_;
  std::deque<std::string> openAnswers_;
  std::deque<std::string> saveAnswers_;
};

// The one script the installed requesters answer from.
RequesterScript& Requesters();

class ScriptedRequesters : public toolkit::Requesters {
 public:
  int MessageBox(const std::string& title, const std::string& text, unsigned flags) override {
    return testsupport::Requesters().ShowMessageBox(title, text, flags);
  }
  std::string OpenFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex) override {
    return testsupport::Requesters().ShowFileDialog(RequesterCall::OpenFile, title, defaultName, filter,
                                                    filterIndex);
  }
  std::string SaveFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex) override {
    return testsupport::Requesters().ShowFileDialog(RequesterCall::SaveFile, title, defaultName, filter,
                                                    filterIndex);
  }
};

}  // namespace testsupport
