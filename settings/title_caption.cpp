#include "settings/title_caption.h"

namespace settings {
namespace {
std::string& Caption() {
  static std::string caption = "yes";
  return caption;
}
}  // namespace

const std::string& TitleCaption() { return Caption(); }
void SetTitleCaption(const std::string& value) { Caption() = value; }

std::string MainWindowTitle(const std::string& titleCaption) {
  return titleCaption == "yes" ? kTaglineTitle : kPlainTitle;
}

}  // namespace settings
