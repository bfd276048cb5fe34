// Loading and saving TitleCaption in the settings file "ParameterKEMZAR.inf"
// in the working directory. A file that cannot be opened is created with the
// default "yes"; one that can be neither opened nor created, or only read,
// is left as it is, unsaid. Only a write that was tried and failed is told.
#pragma once

#include <string>

namespace settings {

// The TitleCaption the file holds, or "yes" (the file then created with it).
std::string LoadSettings();
// Stores the TitleCaption in the file, creating the file when it cannot be
// opened. False when the file was to take the setting and did not (its
// rewrite would pass the store's bounds, the disk is full, the system
// refused the write): the file then holds what it held before.
bool SaveSettings(const std::string& titleCaption);

}  // namespace settings
