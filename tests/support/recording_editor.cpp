#include "tests/support/recording_editor.h"

namespace testsupport {
namespace {

constexpr unsigned kStyleSetFont = 2056;
constexpr unsigned kSetReadOnly = 2171;
constexpr unsigned kSetText = 2181;

class RecordingEditor : public platform::EditorWidget {
 public:
  std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    EditorRecord& record = Editor();
    SentMessage sent{message, wParam, lParam, {}};
    if (message == kStyleSetFont || message == kSetText) {
      sent.text = reinterpret_cast<const char*>(lParam);
      sent.lParam = 0;
    }
    if (message == kSetText && !record.readOnly) record.text = sent.text;
    if (message == kSetReadOnly) record.readOnly = wParam != 0;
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

std::unique_ptr<platform::EditorWidget> RecordingEditorFactory::Create(void*, int, int, int, int,
                                                                       void (*)(void*, int),
                                                                       void*) {
  ++Editor().created;
  return std::make_unique<RecordingEditor>();
}

}  // namespace testsupport
