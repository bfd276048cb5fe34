#include "os/standard_input.h"

#include <io.h>

#include <climits>

#include "os/termination.h"

namespace os {

// The C runtime's read: a signal pending before it stops the read there.
std::int64_t ReadStandardInput(void* buffer, std::size_t count) {
  if (PendingTermination()) return -1;
  const unsigned int most = count > INT_MAX ? INT_MAX : static_cast<unsigned int>(count);
  const int got = ::_read(0, buffer, most);
  if (PendingTermination()) return -1;
  return got;
}

}  // namespace os
