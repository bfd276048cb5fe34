#include "settings/title_caption.h"

namespace settings {
namespace {
std::string& Caption() {
  static std::string caption = kCaptionYes;
  return caption;
}
}  // namespace

const std::string& TitleCaption() { return Caption(); }
void SetTitleCaption(const std::string& value) { Caption() = value; }

bool ShowsTagline(const std::string& titleCaption) { return titleCaption == kCaptionYes; }

std::string MainWindowTitle(const std::string& titleCaption) {
  return ShowsTagline(titleCaption) ? kTaglineTitle : kPlainTitle;
}

}  // namespace settings
