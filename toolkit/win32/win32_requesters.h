// What the Win32 requesters turn the application's requests into, apart
// from the modal calls themselves, so that it can be checked without a box
// on the screen.
#pragma once

#include <string>

namespace toolkit::detail {

// The answer a MessageBoxW result gives for a box of these flags. Escape
// on a Yes/No box gives IDCANCEL (Wine does so; Windows ignores Escape on
// a box without a Cancel button): it answers No.
int MessageBoxAnswer(int result, unsigned flags);

// The MessageBoxW style for these flags.
unsigned MessageBoxStyle(unsigned flags);

// "description|pattern|description|pattern" as the common dialogs want
// it: each part ended by a NUL, the whole by a second NUL; "" for no
// filter (all files are shown). A description without a pattern is left out.
std::wstring FileDialogFilter(const std::string& filter);

}  // namespace toolkit::detail
