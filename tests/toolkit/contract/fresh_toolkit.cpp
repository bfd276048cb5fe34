#include "tests/toolkit/contract/fresh_toolkit.h"

#include <memory>

#include "os/termination.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"

namespace testsupport {

void ResetToolkit() {
  os::ForgetTermination();
  toolkit::Ui().CloseAll();
  toolkit::Probe().SetFrameClock(nullptr);
  // Events the window system still had for the closed windows are handed out and dropped.
  while (toolkit::Ui().WaitEvent(0).kind != toolkit::EventKind::None) {
  }
  Editor().Reset();
  toolkit::Ui().SetEditorFactory(std::make_unique<RecordingEditorFactory>());
  Requesters().Reset();
  toolkit::Probe().SetRequesters(std::make_unique<ScriptedRequesters>());
}

}  // namespace testsupport
