// What the link needs from the application around it: time for the window
// system while it waits for the device, a place to show a transaction's
// phase and progress, and word that the chip image now holds what was read.
// The link knows nothing of windows; the programmer dialog installs a host
// that draws on its own gadgets, and tests install one that records.
#pragma once

#include <string>

#include "os/input_to_watch.h"

namespace programmer_link {

class LinkHost {
 public:
  virtual ~LinkHost() = default;
  // Lets the window system run for up to `milliseconds`; ends early when
  // `watched` (when set) has input to read.
  virtual void ServiceWindowSystem(int milliseconds, os::InputToWatch watched) = 0;
  virtual void ShowPhaseText(const std::string& text) = 0;
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgressValue(int value) = 0;
  // The chip image now holds what was read from the chip.
  virtual void ShowImageRead() = 0;
};

// The installed host; with none installed, a quiet one that does nothing,
// so the link always has a host to talk to.
LinkHost& Host();

// Makes `host` the link's host (nullptr: the quiet one) and gives back the
// one installed before. The host is not owned and must outlive its turn.
LinkHost* InstallHost(LinkHost* host);

// Installs a host for the object's lifetime, then puts the previous back.
class ScopedLinkHost {
 public:
  explicit ScopedLinkHost(LinkHost& host) : previous_(InstallHost(&host)) {}
  ~ScopedLinkHost() { InstallHost(previous_); }
  ScopedLinkHost(const ScopedLinkHost&) = delete;
  ScopedLinkHost& operator=(const ScopedLinkHost&) = delete;

 private:
  LinkHost* previous_;
};

}  // namespace programmer_link
