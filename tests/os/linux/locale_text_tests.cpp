// Text in the user's locale: the encoding a locale gives (installed, or only
// named), the program's UTF-8 texts fitted to it and put in it, and the
// system's error texts in the language of the messages locale but always
// in UTF-8. The Russian locales are made for the test with localedef, in a
// folder of its own (LOCPATH); a machine without the locale sources skips
// what needs them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/posix/locale_text.h"
#include "os/system_error.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";

// The locale's variables as a test sets them; as they were afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~LocaleEnvironment() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

  // Only this one variable of the locale's set (LOCPATH stays).
  void Only(const std::string& name, const std::string& value) {
    for (const char* each : kNames)
      if (std::string(each) != "LOCPATH") ::unsetenv(each);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kNames[] = {"LANG",     "LANGUAGE",    "LC_ALL",
                                           "LC_CTYPE", "LC_MESSAGES", "LOCPATH"};
  std::vector<std::optional<std::string>> saved_;
};

// ru_RU in KOI8-R and in UTF-8, made from the system's locale sources into
// a folder of the test's own, which LOCPATH names.
class RussianLocales {
 public:
  explicit RussianLocales(const std::filesystem::path& folder) : folder_(folder) {
    if (std::system("command -v localedef > /dev/null") != 0) {
      why_ = "no localedef (the libc-bin package)";
      return;
    }
    if (!std::filesystem::exists("/usr/share/i18n/locales/ru_RU")) {
      why_ = "no locale sources in /usr/share/i18n (the locales package)";
      return;
    }
    for (const char* encoding : {"KOI8-R", "UTF-8"}) {
      const std::filesystem::path made = folder_ / (std::string("ru_RU.") + encoding);
      const std::string command =
          std::string("localedef -c -i ru_RU -f ") + encoding + " '" + made.string() + "' > /dev/null 2>&1";
      [[maybe_unused]] const int ignored = std::system(command.c_str());
      if (!std::filesystem::exists(made / "LC_CTYPE")) {
        why_ = std::string("localedef made no ru_RU.") + encoding;
        return;
      }
    }
    ready_ = true;
  }
  bool IsReady() const { return ready_; }
  const std::string& Why() const { return why_; }
  std::string Path() const { return folder_.string(); }

 private:
  std::filesystem::path folder_;
  bool ready_ = false;
  std::string why_;
};

bool HoldsCyrillic(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const unsigned char lead = text[i], next = text[i + 1];
    if ((lead == 0xD0 || lead == 0xD1) && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

// Each text as an encoding shows it: as it is where the encoding has every
// character, Latin spellings where it lacks Cyrillic letters, stand-ins for
// other characters it lacks, and bytes that are no UTF-8 left alone.
TEST(LocaleText, FitsEachTextToTheEncoding) {
  const struct {
    const char* text;
    const char* encoding;
    const char* shown;
  } cases[] = {
      {"Программатор пойман", "UTF-8", "Программатор пойман"},
      {"Программатор пойман", "utf8", "Программатор пойман"},
      {"Программатор пойман", "KOI8-R", "Программатор пойман"},
      {"Программатор пойман", kAscii, "Programmator poyman"},
      {"Чтение завершено!", kAscii, "Chtenie zaversheno!"},
      {"Данные НЕ совпадают", kAscii, "Dannye NE sovpadayut"},
      {"Последовательных портов нет", kAscii, "Posledovatel'nykh portov net"},
      {"Щит, ЩИТ, Ёж, ЁЖ, съел", kAscii, "Shchit, SHCHIT, Ezh, EZH, s\"el"},
      {"Микросхема К573РФ5", "ISO-8859-1", "Mikroskhema K573RF5"},
      {"Ну, понеслась родимая…", "KOI8-R", "Ну, понеслась родимая..."},
      {"«да» — нет", kAscii, "\"da\" - net"},
      {"☺ ok", "KOI8-R", "? ok"},
      {"Файл \xE6\xC1\xCA\xCC.bin", "KOI8-R", "Файл \xE6\xC1\xCA\xCC.bin"},
      {"a\xFF b", kAscii, "a\xFF b"},
      {"не\xD0", kAscii, "ne\xD0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::FitText(c.text, c.encoding), c.shown) << c.text << " in " << c.encoding;
}

TEST(LocaleText, PutsTheFittedTextInTheEncoding) {
  const struct {
    const char* text;
    const char* encoding;
    std::string bytes;
  } cases[] = {
      {"Делов та!", "UTF-8", "Делов та!"},
      {"Делов та!", "KOI8-R", "\xE4\xC5\xCC\xCF\xD7 \xD4\xC1!"},
      {"Делов та!", "CP1251", "\xC4\xE5\xEB\xEE\xE2 \xF2\xE0!"},
      {"Делов та!", kAscii, "Delov ta!"},
      {"та…", "KOI8-R", "\xD4\xC1..."},
      {"a\xFF", "KOI8-R", "a\xFF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::EncodeText(c.text, c.encoding), c.bytes) << c.text << " in " << c.encoding;
}

// The encoding of the locale the environment names, installed or not: a
// name says it where the system lacks the locale, and LC_ALL comes first,
// then LC_CTYPE, then LANG. The C locale names none: UTF-8.
TEST(LocaleText, TheEncodingIsTheLocalesOrTheOneItsNameSays) {
  LocaleEnvironment environment;
  const struct {
    const char* variable;
    const char* value;
    const char* encoding;
  } cases[] = {
      {"LANG", "C", "UTF-8"},
      {"LC_ALL", "POSIX", "UTF-8"},
      {"LANG", "C.UTF-8", "UTF-8"},
      {"LC_ALL", "C.UTF-8", "UTF-8"},
      {"LANG", "xx_YY.KOI8-R", "KOI8-R"},
      {"LANG", "xx_YY.utf8@euro", "UTF-8"},
      {"LC_CTYPE", "xx_YY.ISO-8859-5", "ISO-8859-5"},
      {"LANG", "xx_YY", kAscii},
      {"LANG", "xx_YY.NO-SUCH-ENCODING", kAscii},
  };
  EXPECT_EQ(os::LocaleEncoding(), "UTF-8") << "no locale at all";
  for (const auto& c : cases) {
    environment.Only(c.variable, c.value);
    EXPECT_EQ(os::LocaleEncoding(), c.encoding) << c.variable << "=" << c.value;
  }
  ::setenv("LANG", "xx_YY.KOI8-R", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(os::LocaleEncoding(), "UTF-8") << "LC_ALL before LANG";

  testsupport::TempWorkingDir folder;
  RussianLocales locales(folder.Path());
  if (!locales.IsReady()) GTEST_SKIP() << locales.Why();
  ::setenv("LOCPATH", locales.Path().c_str(), 1);
  environment.Only("LANG", "ru_RU.KOI8-R");
  EXPECT_EQ(os::LocaleEncoding(), "KOI8-R") << "an installed KOI8-R locale";
}

// The system's error texts: English without a locale, or for a locale the
// system lacks; in the messages locale's language where the system has its
// texts (glibc's Russian catalogue), as UTF-8 under a KOI8-R locale too.
TEST(LocaleText, SystemErrorTextsComeInTheLocalesLanguageAsUtf8) {
  LocaleEnvironment environment;
  EXPECT_EQ(os::SystemErrorText(ENOSPC), "No space left on device");
  environment.Only("LANG", "xx_YY.UTF-8");
  EXPECT_EQ(os::SystemErrorText(ENOSPC), "No space left on device") << "a locale the system lacks";

  testsupport::TempWorkingDir folder;
  RussianLocales locales(folder.Path());
  if (!locales.IsReady()) GTEST_SKIP() << locales.Why();
  if (!std::filesystem::exists("/usr/share/locale/ru/LC_MESSAGES/libc.mo"))
    GTEST_SKIP() << "the C library has no Russian texts here (the libc-l10n package)";
  ::setenv("LOCPATH", locales.Path().c_str(), 1);
  environment.Only("LANG", "ru_RU.UTF-8");
  const std::string russian = os::SystemErrorText(ENOSPC);
  EXPECT_TRUE(HoldsCyrillic(russian)) << russian;
  EXPECT_NE(russian, os::SystemErrorText(EACCES));
  environment.Only("LC_MESSAGES", "ru_RU.KOI8-R");
  EXPECT_EQ(os::SystemErrorText(ENOSPC), russian) << "under KOI8-R";
  environment.Only("LC_ALL", "ru_RU.KOI8-R");
  EXPECT_EQ(os::SystemErrorText(ENOSPC), russian) << "under LC_ALL=ru_RU.KOI8-R";
  environment.Only("LC_MESSAGES", "C");
  EXPECT_EQ(os::SystemErrorText(ENOSPC), "No space left on device") << "LC_MESSAGES=C";
}

}  // namespace
