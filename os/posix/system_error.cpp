#include <cstring>

#include "os/serial_ports.h"

namespace os {

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace os
