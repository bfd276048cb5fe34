#include "dialogs/toolkit_link_host.h"

#include "image/hex_view.h"
#include "platform/objects.h"
#include "platform/toolkit.h"

namespace dialogs {

void ToolkitLinkHost::ServiceWindowSystem(int milliseconds, int watchedDescriptor) {
  // Whatever event the wait hands out is dropped: while the link works,
  // the dialog takes no commands.
  platform::Ui().WaitEvent(milliseconds, {&watchedDescriptor, 1});
}

void ToolkitLinkHost::ShowPhaseText(const std::string& text) {
  platform::Ui().SetText(platform::kPhaseText, text);
}

void ToolkitLinkHost::SetProgressMaximum(int maximum) {
  platform::Ui().SetAttribute(platform::kProgressBar, platform::kAttributeProgressMaximum, maximum);
}

void ToolkitLinkHost::SetProgressValue(int value) {
  platform::Ui().SetState(platform::kProgressBar, value);
}

void ToolkitLinkHost::ShowImageRead() { image::RenderHexView(); }

}  // namespace dialogs
