// Loading and saving TitleCaption in the settings file "ParameterKEMZAR.inf"
// in the working directory. Neither reports anything: a file that cannot be
// opened is created with the default "yes", one that cannot be written is left.
#pragma once

namespace settings {

// Sets TitleCaption from the file, or creates the file with "yes".
void LoadSettings();
// Stores TitleCaption in the file, creating the file when it cannot be opened.
void SaveSettings();

}  // namespace settings
