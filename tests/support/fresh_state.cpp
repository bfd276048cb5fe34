/*
 * Brings process-wide state back to one known start, so that a test does not see what an earlier
 * one left. Windows close and their events drain first; then the editor record, requesters,
 * caption, chip image, link status, host, ports and termination are reset.
 */
#include "tests/support/fresh_state.h"

#include <memory>

#include "image/chip_image.h"
#include "link/discovery.h"
#include "link/link_host.h"
#include "link/serial_link.h"
#include "os/installed_ports.h"
#include "os/serial_ports.h"
#include "os/termination.h"
#include "tests/support/fake_port.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_probe.h"
#include "settings/title_caption.h"
#include "tests/support/recording_editor.h"
#include "tests/support/scripted_requesters.h"

namespace testsupport {

void InstallFreshRequesters() {
  Requesters().Reset();
  toolkit::Probe().SetRequesters(std::make_unique<ScriptedRequesters>());
}

void ResetProcessState() {
  toolkit::Ui().CloseAll();
  // Events Qt still had for the closed windows are handed out and dropped.
  while (toolkit::Ui().WaitEvent(0).kind != toolkit::EventKind::None) {
  }
  // The record is one static object that outlives the editors, so a new factory alone would keep
  // the old messages and creation count.
  Editor().Reset();
  toolkit::Ui().SetEditorFactory(std::make_unique<RecordingEditorFactory>());
  InstallFreshRequesters();
  settings::SetTitleCaption("yes");
  image::EraseChipImage();
  programmer_link::SetOperationStatus(programmer_link::StatusOk);
  programmer_link::SetNoProgressTicks(0);
  programmer_link::SetLastPortName("");
  programmer_link::InstallHost(nullptr);
  os::InstallPorts(MakePortsNobodyInstalled());
  os::ForgetTermination();
}

}  // namespace testsupport
