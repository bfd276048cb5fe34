// A window-less editor component that records every message sent to it and
// keeps the text, the read-only flag and the indicator marks the messages
// set, so tests can read what the hex view shows and how it was set up. As
// the component does, a new text takes the marks of the old one with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/editor.h"

namespace testsupport {

struct SentMessage {
  unsigned message;
  std::uintptr_t wParam;
  std::intptr_t lParam;  // for text parameters: 0, with the text in `text`
  std::string text;
  bool operator==(const SentMessage&) const = default;
};

struct EditorRecord {
  std::vector<SentMessage> messages;
  std::string text;
  bool readOnly = false;
  int created = 0;
  std::vector<bool> marked;  // per character of the text: under an indicator
  void Reset() { *this = EditorRecord(); }
  // The marked stretches of the text as (start, length), in text order.
  std::vector<std::pair<int, int>> MarkedRanges() const;
};

// The record every recording editor writes into.
EditorRecord& Editor();

class RecordingEditorFactory : public toolkit::EditorFactory {
 public:
  std::unique_ptr<toolkit::EditorWidget> Create(void* parent, int x, int y, int width, int height,
                                                void (*notify)(void*, int), void* context) override;
};

}  // namespace testsupport
