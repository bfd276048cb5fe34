// The toolkit on a Linux desktop: the platform asked of Qt for the session,
// Qt's own texts in the user's language (and room for them in the file
// dialog), and the application icon.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/qt/qt_session.h"
#include "toolkit/toolkit.h"

namespace {

// The session's variables (nullptr: unset) and the platform asked for.
TEST(QtPlatformForSession, X11OnlyOnAWaylandDesktopWithAnXServerAndNoChoiceMade) {
  struct Case {
    const char* qtPlatform;
    const char* waylandDisplay;
    const char* display;
    const char* platform;
  } cases[] = {
      {nullptr, "wayland-0", ":0", "xcb"},  // XWayland beside Wayland
      {"", "wayland-0", ":0", "xcb"},       // an empty variable is no choice
      {nullptr, "wayland-0", nullptr, ""},  // Wayland alone: Qt's default
      {nullptr, "wayland-0", "", ""},
      {nullptr, nullptr, ":0", ""},  // plain X11: Qt's default is X11
      {nullptr, nullptr, nullptr, ""},
      {"offscreen", "wayland-0", ":0", ""},  // the user's or a test's choice stands
      {"wayland", "wayland-0", ":0", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toolkit::QtPlatformForSession(c.qtPlatform, c.waylandDisplay, c.display), c.platform)
        << (c.qtPlatform ? c.qtPlatform : "(unset)") << " / "
        << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << " / " << (c.display ? c.display : "(unset)");
  }
}

std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "(cannot run " + command + ")";
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  return output;
}

// Qt's message box buttons, as a toolkit started under LANG shows them; Qt
// reads the locale when it starts, so each language is a process of its own.
TEST(QtTranslations, QtsOwnTextsFollowTheUsersLocale) {
  struct Case {
    const char* lang;
    const char* buttons;  // Yes, then No
  } cases[] = {
      {"ru_RU.UTF-8", "&Да\n&Нет\n"},
      {"C", "&Yes\n&No\n"},
      {"en_GB.UTF-8", "&Yes\n&No\n"},
  };
  for (const Case& c : cases) {
    std::string command = std::string("env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=") + c.lang +
                          " QT_QPA_PLATFORM=offscreen " + QT_BUTTON_TEXTS + " 2>/dev/null";
    EXPECT_EQ(Output(command), c.buttons) << "LANG=" << c.lang;
  }
}

// The file dialog's size, type and date columns, and their headings, show
// their texts whole in each language, as the dialog opens on a folder, for
// a new user and with the widths a dialog kept.
TEST(QtTranslations, FileDialogColumnsShowTheirTextsWholeInEachLanguage) {
  for (const char* lang : {"ru_RU.UTF-8", "C", "en_US.UTF-8"}) {
    std::string command = std::string("env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u LC_TIME LANG=") + lang +
                          " QT_QPA_PLATFORM=offscreen " + FILE_DIALOG_COLUMNS + " 2>/dev/null";
    EXPECT_EQ(Output(command), "fits\nfits\n") << "LANG=" << lang;
  }
}

TEST(ApplicationIcon, ComesFromTheIconFileAndGarbageIsRefused) {
  std::ifstream file(std::string(ZARMEK_SOURCE_DIR) + "/packaging/icon/zarmek.ico", std::ios::binary);
  std::vector<char> ico((std::istreambuf_iterator<char>(file)), {});
  ASSERT_FALSE(ico.empty());
  EXPECT_TRUE(toolkit::Ui().SetApplicationIcon(ico.data(), ico.size()));
  const char garbage[] = "not an icon";
  EXPECT_FALSE(toolkit::Ui().SetApplicationIcon(garbage, sizeof garbage));
}

}  // namespace
