// The settings dialog (window 1): one check box for the title tagline, set
// from the settings file as the dialog opens. "Сохранить" gives the choice
// (settings::kCaptionYes or kCaptionNo) for the main window to apply and
// store; "Отмена" and the close box give none.
#pragma once

#include <optional>
#include <string>

namespace dialogs {

std::optional<std::string> RunSettingsDialog();

}  // namespace dialogs
