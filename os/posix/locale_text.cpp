#include "os/posix/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "os/utf8.h"

namespace os {
namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";

// The Russian alphabet in Latin letters, а to я, then ё.
constexpr const char* kLatinSpelling[] = {"a",  "b",  "v",  "g",    "d",  "e", "zh", "z", "i",  "y",  "k",
                                          "l",  "m",  "n",  "o",    "p",  "r", "s",  "t", "u",  "f",  "kh",
                                          "ts", "ch", "sh", "shch", "\"", "y", "'",  "e", "yu", "ya", "e"};

// Where a Cyrillic letter stands in kLatinSpelling, and whether it is a
// capital; -1 for a character that is none of them.
int RussianLetter(char32_t code, bool* capital) {
  *capital = (code >= 0x410 && code <= 0x42F) || code == 0x401;
  if (code >= 0x410 && code <= 0x42F) return static_cast<int>(code - 0x410);
  if (code >= 0x430 && code <= 0x44F) return static_cast<int>(code - 0x430);
  if (code == 0x401 || code == 0x451) return 32;
  return -1;
}

bool IsCapital(char32_t code) {
  bool capital = false;
  return (RussianLetter(code, &capital) >= 0 && capital) || (code >= 'A' && code <= 'Z');
}

bool IsLetter(char32_t code) {
  bool capital = false;
  return RussianLetter(code, &capital) >= 0 || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// What stands for a character the encoding lacks. A capital is spelled
// with one capital ("Ch"), or with capitals only inside a word of capitals
// ("НЕ", "ЧИП").
std::string StandIn(char32_t code, char32_t before, char32_t after) {
  bool capital = false;
  const int letter = RussianLetter(code, &capital);
  if (letter >= 0) {
    std::string spelling = kLatinSpelling[letter];
    if (!capital) return spelling;
    const bool wordOfCapitals = IsCapital(after) || (!IsLetter(after) && IsCapital(before));
    for (std::size_t i = 0; i < spelling.size() && (i == 0 || wordOfCapitals); ++i)
      if (spelling[i] >= 'a' && spelling[i] <= 'z') spelling[i] = static_cast<char>(spelling[i] - 'a' + 'A');
    return spelling;
  }
  switch (code) {
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212: return "-";
    case 0x00AB:
    case 0x00BB:
    case 0x201C:
    case 0x201D:
    case 0x201E: return "\"";
    case 0x2018:
    case 0x2019: return "'";
    case 0x2026: return "...";
    case 0x00A0: return " ";
    case 0x2116: return "No";
    default: return "?";
  }
}

// A converter from UTF-8, closed on every way out.
class Converter {
 public:
  explicit Converter(std::string_view encoding) : cd_(::iconv_open(std::string(encoding).c_str(), "UTF-8")) {}
  ~Converter() {
    if (IsOpen()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Appends the character's bytes in the encoding to *out (with what takes
  // a stateful encoding back to its start); false, with nothing appended,
  // when the encoding lacks it.
  bool Convert(std::string_view character, std::string* out) {
    char buffer[32];
    char* in = const_cast<char*>(character.data());
    std::size_t inLeft = character.size();
    char* put = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = ::iconv(cd_, &in, &inLeft, &put, &room);
    const bool whole = done == 0 && inLeft == 0 && ::iconv(cd_, nullptr, nullptr, &put, &room) == 0;
    if (whole) out->append(buffer, static_cast<std::size_t>(put - buffer));
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return whole;
  }

 private:
  iconv_t cd_;
};

// The text fitted to the encoding: as UTF-8 (`encode` false) or in it.
std::string Fit(std::string_view text, std::string_view encoding, bool encode) {
  if (IsUtf8Encoding(encoding)) return std::string(text);
  // An encoding iconv does not know is taken for ASCII.
  Converter converter(encoding);
  std::optional<Converter> ascii;
  if (!converter.IsOpen()) ascii.emplace(kAscii);
  Converter& target = ascii ? *ascii : converter;
  std::string out;
  out.reserve(text.size());
  char32_t before = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = Utf8SequenceAt(text, at, &code);
    if (length == 0) {
      out += text[at++];
      before = 0;
      continue;
    }
    const std::string_view character = text.substr(at, length);
    std::string bytes;
    if (target.Convert(character, &bytes)) {
      out += encode ? bytes : std::string(character);
    } else {
      char32_t after = 0;
      if (at + length < text.size()) Utf8SequenceAt(text, at + length, &after);
      const std::string standIn = StandIn(code, before, after);
      if (encode) {
        for (char c : standIn) {
          if (!target.Convert(std::string_view(&c, 1), &out)) out += '?';
        }
      } else {
        out += standIn;
      }
    }
    before = code;
    at += length;
  }
  return out;
}

// The encoding part of a locale's name: "KOI8-R" of "ru_RU.KOI8-R@euro".
std::string EncodingInName(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return "";
  const std::size_t end = name.find('@', dot);
  return name.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

}  // namespace

bool IsUtf8Encoding(std::string_view encoding) {
  std::string letters;
  for (char c : encoding) {
    if (c == '-' || c == '_') continue;
    letters += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return letters == "UTF8";
}

std::string LocaleEncoding() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  // The C locale (what a run without LANG gets: cron, a service, a bare
  // ssh) says nothing of the terminal, which on this system is UTF-8: the
  // texts go as they are rather than spelled in Latin letters.
  if (name.empty() || name == "C" || name == "POSIX") return "UTF-8";
  if (locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    const std::string encoding = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    return encoding;
  }
  const std::string encoding = EncodingInName(name);
  if (encoding.empty() || IsUtf8Encoding(encoding)) return encoding.empty() ? kAscii : "UTF-8";
  return Converter(encoding).IsOpen() ? encoding : kAscii;
}

std::string FitText(std::string_view text, std::string_view encoding) { return Fit(text, encoding, false); }

std::string EncodeText(std::string_view text, std::string_view encoding) { return Fit(text, encoding, true); }

}  // namespace os
