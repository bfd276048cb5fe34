#include "tests/support/fresh_state.h"

#include <memory>

#include "image/chip_image.h"
#include "link/discovery.h"
#include "link/link_host.h"
#include "link/serial_link.h"
#include "platform/toolkit.h"
#include "platform/toolkit_probe.h"
#include "settings/title_caption.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"

namespace testsupport {

void InstallFreshRequesters() {
  Requesters().Reset();
  platform::Probe().SetRequesters(std::make_unique<ScriptedRequesters>());
}

void ResetProcessState() {
  platform::Ui().CloseAll();
  // Events Qt still had for the closed windows are handed out and dropped.
  while (platform::Ui().WaitEvent(0).kind != platform::EventKind::None) {
  }
  Editor().Reset();
  platform::Ui().SetEditorFactory(std::make_unique<RecordingEditorFactory>());
  InstallFreshRequesters();
  settings::SetTitleCaption("yes");
  image::EraseChipImage();
  programmer_link::SetOperationStatus(programmer_link::StatusOk);
  programmer_link::SetNoProgressTicks(0);
  programmer_link::SetLastPortName("");
  programmer_link::InstallHost(nullptr);
}

}  // namespace testsupport
