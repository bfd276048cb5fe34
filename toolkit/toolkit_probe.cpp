// What the probe reads from the records and the queue both backends share;
// what it reads from the screen, and the operator's actions, are each
// backend's. Built into the backend's probe library.
#include "toolkit/toolkit_probe.h"

#include "toolkit/toolkit_core.h"

namespace toolkit {

ToolkitProbe Probe() { return ToolkitProbe(Ui()); }

core::Core& ToolkitProbe::TheCore() const { return toolkit_.TheCore(); }

// ---- events

void ToolkitProbe::PostEvent(Event event) { TheCore().Post(event); }

void ToolkitProbe::SetIdleHook(std::function<void()> hook) { TheCore().idleHook = std::move(hook); }

void ToolkitProbe::SetFrameClock(std::function<std::chrono::steady_clock::time_point()> clock) {
  TheCore().frameClock = std::move(clock);
}

// ---- windows

bool ToolkitProbe::IsWindowOpen(int number) const { return TheCore().FindWindowRecord(number) != nullptr; }

bool ToolkitProbe::IsTimerRunning(int window, int timer) const {
  const core::Window* record = TheCore().FindWindowRecord(window);
  return record && record->timers.count(timer) != 0;
}

int ToolkitProbe::ShortcutEvent(int window, Key key) const {
  const core::Window* record = TheCore().FindWindowRecord(window);
  if (!record) return 0;
  auto it = record->shortcuts.find(key);
  return it == record->shortcuts.end() ? 0 : it->second;
}

// ---- gadgets

bool ToolkitProbe::GadgetExists(int gadget) const { return TheCore().FindGadgetRecord(gadget) != nullptr; }

int ToolkitProbe::ProgressShown(int gadget) const {
  const core::Gadget* record = TheCore().FindGadgetRecord(gadget);
  return record ? record->progressShown : 0;
}

int ToolkitProbe::ProgressShowCalls(int gadget) const {
  const core::Gadget* record = TheCore().FindGadgetRecord(gadget);
  return record ? record->progressShowCalls : 0;
}

// ---- requesters

void ToolkitProbe::SetRequesters(std::unique_ptr<Requesters> requesters) {
  TheCore().requesters = std::move(requesters);
}

}  // namespace toolkit
