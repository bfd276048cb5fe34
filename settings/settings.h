// Loading and saving the title caption in "ParameterKEMZAR.inf" in the
// working directory.
#pragma once

namespace settings {

void LoadSettings();
void SaveSettings();

}  // namespace settings
