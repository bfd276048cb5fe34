// TitleCaption, the application's one setting ("yes" or "no"), and the rule
// that turns it into the main window's title. Only exactly "yes" shows the
// tagline. The application keeps it in its start-up state: LoadSettings
// gives it, the settings dialog's choice replaces it.
#pragma once

#include <string>

namespace settings {

inline constexpr const char* kTaglineTitle =
    "ZARMEK-Сделано в деревне! (Программатор для К573РФ5/К573РФ2/М2716)";
inline constexpr const char* kPlainTitle = "ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)";

// The setting's two values; "yes" is also the default.
inline constexpr const char* kCaptionYes = "yes";
inline constexpr const char* kCaptionNo = "no";

// The one rule of the setting: only exactly "yes" (byte for byte) shows the
// tagline.
bool ShowsTagline(const std::string& titleCaption);

std::string MainWindowTitle(const std::string& titleCaption);

}  // namespace settings
