#include "dialogs/toolkit_link_host.h"

#include "image/hex_view.h"
#include "objects/objects.h"
#include "toolkit/toolkit.h"

namespace dialogs {

void CreateProgressGadgets() {
  auto& ui = toolkit::Ui();
  ui.CreateLabel(objects::kPhaseText, 10, 220, 250, 20, "");
  ui.CreateProgressBar(objects::kProgressBar, 10, 240, 470, 30, 0, 0);
}

void ToolkitLinkHost::Wait(int milliseconds, std::span<const os::InputToWatch> watched) {
  // Whatever event the wait hands out is dropped: while the link works,
  // the dialog takes no commands.
  toolkit::Ui().WaitEvent(milliseconds, watched);
}

void ToolkitLinkHost::ShowPhaseText(const std::string& text) {
  toolkit::Ui().SetText(objects::kPhaseText, text);
}

void ToolkitLinkHost::SetProgressMaximum(int maximum) {
  toolkit::Ui().SetAttribute(objects::kProgressBar, toolkit::kAttributeProgressMaximum, maximum);
}

void ToolkitLinkHost::SetProgressValue(int value) { toolkit::Ui().SetState(objects::kProgressBar, value); }

void ToolkitLinkHost::ShowImageRead() { image::RenderHexView(image_); }

}  // namespace dialogs
