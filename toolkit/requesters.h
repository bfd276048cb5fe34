// Modal requesters: the message box and the file dialogs. The toolkit shows
// them through this interface, so tests can script the operator's answers.
#pragma once

#include <memory>
#include <string>

namespace toolkit {

class Requesters {
 public:
  virtual ~Requesters() = default;
  // flags: MessageBoxFlags; gives a MessageBoxAnswer.
  virtual int MessageBox(const std::string& title, const std::string& text, unsigned flags) = 0;
  virtual std::string OpenFile(const std::string& title, const std::string& defaultName,
                               const std::string& filter, int filterIndex) = 0;
  virtual std::string SaveFile(const std::string& title, const std::string& defaultName,
                               const std::string& filter, int filterIndex) = 0;
};

// The real, modal Qt boxes and dialogs. The open dialog returns a typed name
// that does not exist; the save dialog replaces without asking and adds no
// extension; neither changes the working directory.
std::unique_ptr<Requesters> MakeQtRequesters();

// The Windows build's: MessageBoxW and the common file dialogs, which
// likewise return a typed name that does not exist, replace without asking,
// add no extension and leave the working directory alone.
std::unique_ptr<Requesters> MakeWin32Requesters();

}  // namespace toolkit
