/*
 * Picks the window title by exact string comparison: "Yes" and "" both give the plain one.
 */
#include "settings/title_caption.h"

namespace settings {

bool ShowsTagline(const std::string& titleCaption) { return titleCaption == kCaptionYes; }

std::string MainWindowTitle(const std::string& titleCaption) {
  return ShowsTagline(titleCaption) ? kTaglineTitle : kPlainTitle;
}

}  // namespace settings
