// The system's own words for its error codes (errno values on POSIX
// systems, GetLastError codes on Windows).
#pragma once

#include <string>

namespace os {

std::string SystemErrorText(int error);

// The words for an errno value that a call of the C runtime left (a write
// to a standard stream): the same as SystemErrorText's on POSIX systems,
// the runtime's own on Windows, whose system codes are others.
std::string RuntimeErrorText(int error);

}  // namespace os
