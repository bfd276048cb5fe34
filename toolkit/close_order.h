// The order in which a backend closes all its windows: owned windows first,
// so owners outlive what they own, whatever their numbers.
#pragma once

#include <algorithm>

namespace toolkit {

// Of a map from window number to a record with an `owner` number, one that
// owns no open window. A cycle of owners cannot be made, but would not stop
// the close either: then simply the first.
template <typename Windows>
int NextWindowToClose(const Windows& windows) {
  auto ownsNone = [&windows](const auto& candidate) {
    return std::none_of(windows.begin(), windows.end(),
                        [&](const auto& other) { return other.second.owner == candidate.first; });
  };
  auto leaf = std::find_if(windows.begin(), windows.end(), ownsNone);
  return leaf != windows.end() ? leaf->first : windows.begin()->first;
}

}  // namespace toolkit
