#include "tests/support/recording_editor.h"

#include "toolkit/editor_messages.h"

namespace testsupport {
namespace {

using toolkit::editor::SCI_SETREADONLY;
using toolkit::editor::SCI_SETTEXT;
using toolkit::editor::SCI_STYLESETFONT;

class RecordingEditor : public toolkit::EditorWidget {
 public:
  std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    EditorRecord& record = Editor();
    SentMessage sent{message, wParam, lParam, {}};
    if (message == SCI_STYLESETFONT || message == SCI_SETTEXT) {
      sent.text = reinterpret_cast<const char*>(lParam);
      sent.lParam = 0;
    }
    if (message == SCI_SETTEXT && !record.readOnly) record.text = sent.text;
    if (message == SCI_SETREADONLY) record.readOnly = wParam != 0;
    record.messages.push_back(sent);
    return 0;
  }
  void* Window() override { return nullptr; }
};

}  // namespace

EditorRecord& Editor() {
  static EditorRecord record;
  return record;
}

std::unique_ptr<toolkit::EditorWidget> RecordingEditorFactory::Create(void*, int, int, int, int,
                                                                      void (*)(void*, int), void*) {
  ++Editor().created;
  return std::make_unique<RecordingEditor>();
}

}  // namespace testsupport
