#include "os/terminal.h"

#include <unistd.h>

namespace os {

bool IsTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

}  // namespace os
