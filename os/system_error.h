// The system's own words for its error codes (errno values on POSIX
// systems, GetLastError codes on Windows).
#pragma once

#include <string>

namespace os {

std::string SystemErrorText(int error);

}  // namespace os
