// Texts between UTF-8 and UTF-16, the one conversion of the Windows code
// (the toolkit's included): every valid text both ways unchanged, and
// input that is not valid costs only its own bad part, which becomes
// U+FFFD, never the text around it.
#include <gtest/gtest.h>

#include <string>

#include "os/windows/wide_text.h"

namespace {

TEST(WideText, ValidTextsGoBothWaysUnchanged) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"COM33", L"COM33"},
      {"\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3\xd1\x80\xd0\xb0\xd0\xbc\xd0\xbc\xd0\xb0\xd1\x82\xd0\xbe\xd1\x80",
       L"\x041f\x0440\x043e\x0433\x0440\x0430\x043c\x043c\x0430\x0442\x043e\x0440"},
      {"\xe2\x82\xac", L"\x20ac"},
      {"\xf0\x9f\x98\x80", L"\xd83d\xde00"},  // beyond the first plane: a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::Widen(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(os::Narrow(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(WideText, WhatIsNotValidBecomesTheReplacementCharacterAndTheRestStays) {
  struct Case {
    const char* what;
    std::string utf8;
  };
  const Case cases[] = {
      {"a byte no sequence starts with",
       "a\xff"
       "b"},
      {"a continuation byte alone",
       "a\x80"
       "b"},
      {"a sequence cut short",
       "a\xe2\x82"
       "b"},
  };
  for (const Case& c : cases) {
    const std::wstring wide = os::Widen(c.utf8);
    ASSERT_GE(wide.size(), 3u) << c.what;
    EXPECT_EQ(wide.front(), L'a') << c.what;
    EXPECT_EQ(wide.back(), L'b') << c.what;
    for (wchar_t middle : wide.substr(1, wide.size() - 2)) EXPECT_EQ(middle, L'\xfffd') << c.what;
  }
  // A surrogate without its pair, high or low, in the middle or at an end.
  const std::string kReplacement = "\xef\xbf\xbd";
  EXPECT_EQ(os::Narrow(std::wstring(L"a\xd800"
                                    L"b")),
            "a" + kReplacement + "b");
  EXPECT_EQ(os::Narrow(std::wstring(L"a\xdc00"
                                    L"b")),
            "a" + kReplacement + "b");
  EXPECT_EQ(os::Narrow(std::wstring(L"a\xd800")), "a" + kReplacement);
}

}  // namespace
