#include "os/wait.h"

#include <windows.h>

#include <chrono>
#include <vector>

namespace os {

// The watched are HANDLEs that get signalled (a port's event, the
// termination event).
bool WaitForInput(std::span<const InputToWatch> watched, int milliseconds) {
  std::vector<HANDLE> handles;
  for (const InputToWatch& input : watched)
    if (input.IsSet() && handles.size() < MAXIMUM_WAIT_OBJECTS)
      handles.push_back(reinterpret_cast<HANDLE>(input.handle));
  const DWORD wait = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0;
  if (handles.empty()) {
    ::Sleep(wait);
    return false;
  }
  const DWORD woken =
      ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
  return woken < WAIT_OBJECT_0 + handles.size();
}

}  // namespace os
