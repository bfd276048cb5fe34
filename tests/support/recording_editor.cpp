/*
 * Stands in for the editor component by writing messages into one shared record. The factory
 * counts the editors it creates; their Send keeps the text, marks and read-only flag up to date
 * and logs each message. Tests read the result through Editor() and MarkedRanges().
 */
#include "tests/support/recording_editor.h"

#include <algorithm>

#include "toolkit/editor_messages.h"

namespace testsupport {
namespace {

using toolkit::editor::SCI_INDICATORCLEARRANGE;
using toolkit::editor::SCI_INDICATORFILLRANGE;
using toolkit::editor::SCI_SETREADONLY;
using toolkit::editor::SCI_SETTEXT;
using toolkit::editor::SCI_STYLESETFONT;

class RecordingEditor : public toolkit::EditorWidget {
 public:
  std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
    EditorRecord& record = Editor();
    SentMessage sent{message, wParam, lParam, {}};
    // The text is copied, as the caller's buffer may be gone when a test looks. The pointer is
    // zeroed so that messages compare by content, not by address.
    if (message == SCI_STYLESETFONT || message == SCI_SETTEXT) {
      sent.text = reinterpret_cast<const char*>(lParam);
      sent.lParam = 0;
    }
    // While read-only is set, new text leaves the text and marks alone, yet the message is still
    // logged.
    if (message == SCI_SETTEXT && !record.readOnly) {
      record.text = sent.text;
      record.marked.assign(record.text.size(), false);
    }
    if (message == SCI_INDICATORFILLRANGE || message == SCI_INDICATORCLEARRANGE) {
      // wParam is where the stretch starts, lParam its length, as the
      // component takes them: cut to the text.
      const std::size_t size = record.marked.size();
      const std::size_t start = std::min<std::size_t>(wParam, size);
      // With 10 characters, a start of 8 and a length of 5 give an end of 10, so 8 and 9 change. A
      // negative length changes nothing.
      const std::size_t end = lParam < 0 ? start : std::min(size, start + static_cast<std::size_t>(lParam));
      std::fill(record.marked.begin() + start, record.marked.begin() + end,
                message == SCI_INDICATORFILLRANGE);
    }
    if (message == SCI_SETREADONLY) record.readOnly = wParam != 0;
    record.messages.push_back(sent);
    return 0;
  }
  void* Window() override { return nullptr; }
};

}  // namespace

// Marks 0,1,1,0,1 give (1,2) and (4,1): a marked character after a marked one lengthens the last
// range, otherwise it opens a new one.
std::vector<std::pair<int, int>> EditorRecord::MarkedRanges() const {
  std::vector<std::pair<int, int>> ranges;
  for (std::size_t at = 0; at < marked.size(); ++at) {
    if (!marked[at]) continue;
    if (at > 0 && marked[at - 1]) {
      ++ranges.back().second;
    } else {
      ranges.emplace_back(static_cast<int>(at), 1);
    }
  }
  return ranges;
}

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
