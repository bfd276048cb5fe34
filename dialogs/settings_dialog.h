// The settings dialog (window 1): one check box for the title tagline;
// "Сохранить" applies it to the main window's title at once and stores it,
// "Отмена" and the close box leave without saving.
#pragma once

namespace dialogs {

void RunSettingsDialog();

}  // namespace dialogs
