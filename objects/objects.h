// The object numbers: one enumeration numbers every window, gadget, image,
// file, port, timer, menu item and result code of the application. The
// result codes of the device exchanges continue the numbers.
#pragma once

namespace objects {

enum ObjectNumber : int {
  kMainWindow = 0,
  kDialogWindow = 1,  // the programmer dialog or the settings dialog
  kOpenButton = 2,
  kOpenButtonImage = 3,
  kStartButton = 4,
  kStartButtonImage = 5,
  kStepLog = 6,
  kProgramButton = 7,  // "Сохранить" in the settings dialog
  kReadButton = 8,     // "Отмена" in the settings dialog
  kCompareButton = 9,
  kBlankCheckButton = 10,
  kProgressBar = 11,
  kImageFileRead = 12,
  kImageFileWritten = 13,
  kHexView = 14,
  kProgrammerPort = 15,
  kStatusBar = 16,
  kNoProgressTimer = 17,
  kMainMenu = 18,
  kMenuOpen = 19,
  kMenuSaveAs = 20,
  kMenuExit = 21,
  kMenuSettings = 22,
  kBusyAltF4Event = 23,  // what Alt+F4 on the main window gives during an operation
  kTaglineCheckBox = 24,
  kPhaseText = 25,
};

// The result of the last device exchange.
enum Status : int {
  StatusOk = 26,
  StatusNoAnswer = 27,
  StatusMismatch = 28,
  StatusUnstable = 29,
};
static_assert(StatusOk == kPhaseText + 1, "the result codes continue the object numbers");

// Settings dialog names for the shared button numbers.
inline constexpr int kSaveButton = kProgramButton;
inline constexpr int kCancelButton = kReadButton;

}  // namespace objects
