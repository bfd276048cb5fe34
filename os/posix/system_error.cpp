#include <cstring>

#include "os/system_error.h"

namespace os {

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace os
