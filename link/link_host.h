// What the link needs from the application around it: time for the window
// system while it waits for the device, a place to show a transaction's
// phase and progress, and word that the chip image now holds what was read.
// The link knows nothing of windows; the application hands its link a host
// that draws on the programmer dialog's gadgets, the command line one that
// writes to its standard error, and tests one that records.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "os/input_to_watch.h"

namespace programmer_link {

// The most inputs one wait is given: as many as the search has handshakes
// in flight at once. A poll takes every COM name at once; a Windows wait
// takes 64 handles, of which the window system and the termination need
// their own.
#ifdef _WIN32
inline constexpr std::size_t kMostWatchedInputs = 60;
#else
inline constexpr std::size_t kMostWatchedInputs = 255;
#endif

class LinkHost {
 public:
  virtual ~LinkHost() = default;
  // Waits up to `milliseconds` (0: only what is pending), ending early when
  // any of `watched` (unset ones are passed over) has input to read; a host
  // with windows keeps them painted meanwhile.
  virtual void Wait(int milliseconds, std::span<const os::InputToWatch> watched) = 0;
  // How many inputs its waits take at most (the system's, or fewer).
  virtual std::size_t MostWatchedInputs() const { return kMostWatchedInputs; }
  virtual void ShowPhaseText(const std::string& text) = 0;
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgressValue(int value) = 0;
  // The chip image now holds what was read from the chip.
  virtual void ShowImageRead() = 0;
};

// A host that does nothing: for a link that nobody watches.
class QuietLinkHost : public LinkHost {
 public:
  void Wait(int, std::span<const os::InputToWatch>) override {}
  void ShowPhaseText(const std::string&) override {}
  void SetProgressMaximum(int) override {}
  void SetProgressValue(int) override {}
  void ShowImageRead() override {}
};

}  // namespace programmer_link
