#include <locale.h>

#include <cstring>
#include <string>

#include "os/system_error.h"

namespace os {
namespace {

// A locale that is the user's for messages (LC_MESSAGES, as setlocale(LC_ALL,
// "") reads it) and UTF-8 for characters: the C library gives its error
// texts in the language of the one and the encoding of the other, so the
// program's texts, which are UTF-8, take them whatever encoding the user's
// locale has. None where the system lacks either locale.
locale_t MessagesInUtf8() {
  locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) return nullptr;
  locale_t both = ::newlocale(LC_MESSAGES_MASK, "", utf8);
  if (!both) ::freelocale(utf8);
  return both;
}

}  // namespace

// In the user's language where the system has the texts in it (glibc's
// catalogue, with its locales); in English, the C locale's, where it has
// not. Asked anew each time: errors are few, and the texts follow the
// environment of the moment.
std::string SystemErrorText(int error) {
  if (locale_t locale = MessagesInUtf8()) {
    std::string text = ::strerror_l(error, locale);
    ::freelocale(locale);
    return text;
  }
  locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::string text = c ? ::strerror_l(error, c) : std::strerror(error);
  if (c) ::freelocale(c);
  return text;
}

std::string RuntimeErrorText(int error) { return SystemErrorText(error); }

}  // namespace os
