// Text in the user's locale: which encoding the locale gives the text a
// program writes, and the program's UTF-8 texts made fit for it and put in
// it. A terminal or a log under a locale of another encoding (KOI8-R,
// ISO-8859-1) gets them as it shows them.
#pragma once

#include <string>
#include <string_view>

namespace os {

// The encoding of the locale setlocale(LC_ALL, "") would give the program
// (from LC_ALL, LC_CTYPE or LANG), as iconv names it: "UTF-8", "KOI8-R",
// "ANSI_X3.4-1968" (ASCII, the C locale's). A locale the system does not
// have is taken at its name's word ("ru_RU.KOI8-R" is KOI8-R), as its
// terminal surely is; a name that says no encoding, or one iconv does not
// know, gives ASCII. No locale at all, or the C or POSIX locale, gives
// UTF-8: it names no encoding of the terminal's.
std::string LocaleEncoding();

bool IsUtf8Encoding(std::string_view encoding);

// The UTF-8 text with every character the encoding lacks replaced: a
// Cyrillic letter by its Latin spelling ("Ч" by "Ch", "ь" by "'", as the
// manual pages spell the step log), a dash by "-", quotation marks by '"',
// an ellipsis by "...", anything else by '?'. Still UTF-8, so that what it
// will show can be measured; as it is for a UTF-8 encoding. Bytes that are
// no well-formed UTF-8 stay as they are (a file name in the locale's own
// encoding).
std::string FitText(std::string_view text, std::string_view encoding);

// The fitted text's bytes in the encoding; bytes that are no well-formed
// UTF-8 go through unchanged.
std::string EncodeText(std::string_view text, std::string_view encoding);

}  // namespace os
