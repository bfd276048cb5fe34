/*
 * Holds the process-wide pointer to the current link host, with a do-nothing host standing in
 * while none is installed.
 */
#include "link/link_host.h"

namespace programmer_link {
namespace {

class QuietHost : public LinkHost {
 public:
  void ServiceWindowSystem(int, os::InputToWatch) override {}
  void ShowPhaseText(const std::string&) override {}
  void SetProgressMaximum(int) override {}
  void SetProgressValue(int) override {}
  void ShowImageRead() override {}
};

LinkHost*& Installed() {
  static LinkHost* host = nullptr;
  return host;
}

}  // namespace

LinkHost& Host() {
  static QuietHost quiet;
  LinkHost* host = Installed();
  return host ? *host : quiet;
}

// The pointer is not owned, so the host must outlive its installation; installing the returned
// one, null included, restores the earlier state.
LinkHost* InstallHost(LinkHost* host) {
  LinkHost* previous = Installed();
  Installed() = host;
  return previous;
}

}  // namespace programmer_link
