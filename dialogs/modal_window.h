// The hand-made modality both dialogs share: window 1, owned by the main
// window, which is disabled while window 1 is open and enabled again just
// before window 1 closes.
#pragma once

#include <string>

namespace dialogs {

// Opens window 1 and disables the main window. When the window cannot be
// opened, shows "Повторите попытку еще раз." and gives false; the main
// window stays enabled.
bool OpenModalWindow(int innerWidth, int innerHeight, const std::string& title);

// Enables the main window, then closes window 1 with its gadgets.
void CloseModalWindow();

}  // namespace dialogs
