// Where the running program's executable lies, so that what ships beside
// it (the editor module) is found from there, never from the working folder.
#pragma once

#include <string>

namespace os {

// The executable's absolute path, or "" when the system cannot tell.
std::string ExecutablePath();

}  // namespace os
