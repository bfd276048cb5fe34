// How the toolkit fits the user's desktop session before Qt starts: which
// of Qt's platforms to ask for, and which catalogue of Qt's own texts.
#pragma once

#include <string>

namespace toolkit {

// The platform to ask Qt for, given the values (nullptr when unset) of
// QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY; "" leaves Qt's own choice.
// On a Wayland desktop with an X server beside it (XWayland) the answer is
// "xcb": only there may a program centre its windows and fix their size.
std::string QtPlatformForSession(const char* qtPlatform, const char* waylandDisplay, const char* display);

}  // namespace toolkit
