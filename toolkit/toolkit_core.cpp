// The toolkit's rules over the backend's native calls, and the operations
// of the contract that are rules alone. Built into the backend's library,
// whose native calls it makes and which calls it.
#include "toolkit/toolkit_core.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "os/termination.h"
#include "os/wait.h"

namespace toolkit {

namespace {

Toolkit* g_current = nullptr;

// A display frame at 60 a second, a little less, so that a frame is never
// skipped for a wait that comes a few microseconds early.
constexpr auto kFrameInterval = std::chrono::microseconds(16000);

// At a frame, a bar is handed the value set only once it moves the bar by
// this many pixels or is an end of the range (a blocking wait hands any):
// a read moves a bar of 470 pixels by less than a pixel a frame, and every
// hand-over may cost the control a paint (Qt's own bar paints every 9
// pixels; Win32's at every new position, about 2 ms of CPU under Wine).
constexpr long long kProgressStepPixels = 4;

bool MovesTheBar(const core::Gadget& bar, int value) {
  if (value == bar.progressMinimum || value == bar.progressMaximum || bar.progressWidth <= 0) return true;
  const long long range = std::max(1, bar.progressMaximum - bar.progressMinimum);
  const long long moved = std::llabs(static_cast<long long>(value) - bar.progressShown);
  return moved * bar.progressWidth >= kProgressStepPixels * range;
}

// The order of closing every window: owned windows first, so owners
// outlive what they own, whatever their numbers. Of the open windows, one
// that owns none; a cycle of owners cannot be made, but would not stop the
// close either: then simply the first.
int NextWindowToClose(const std::map<int, std::unique_ptr<core::Window>>& windows) {
  auto ownsNone = [&windows](const auto& candidate) {
    return std::none_of(windows.begin(), windows.end(),
                        [&](const auto& other) { return other.second->owner == candidate.first; });
  };
  auto leaf = std::find_if(windows.begin(), windows.end(), ownsNone);
  return leaf != windows.end() ? leaf->first : windows.begin()->first;
}

}  // namespace

Toolkit& Ui() { return *g_current; }

namespace core {

void MakeCurrent(Toolkit* toolkit) { g_current = toolkit; }

void ForgetCurrent(const Toolkit* toolkit) {
  if (g_current == toolkit) g_current = nullptr;
}

void NotifyEditor(void* context, int code) {
  auto* editorContext = static_cast<EditorContext*>(context);
  if (editorContext->callback) editorContext->callback(editorContext->gadget, code);
}

// ---- records

Window* Core::FindWindowRecord(int number) const {
  auto it = windows.find(number);
  return it == windows.end() ? nullptr : it->second.get();
}

Gadget* Core::FindGadgetRecord(int number) const {
  auto it = gadgets.find(number);
  return it == gadgets.end() ? nullptr : it->second.get();
}

StatusBar* Core::FindStatusBarRecord(int number) const {
  auto it = statusBars.find(number);
  return it == statusBars.end() ? nullptr : it->second.get();
}

Window& Core::AddWindow(int number, std::unique_ptr<Window> window) {
  CloseWindow(number);
  window->number = number;
  Window& record = *window;
  windows[number] = std::move(window);
  currentWindow = number;
  return record;
}

void Core::CloseWindow(int number) {
  auto it = windows.find(number);
  if (it == windows.end()) return;
  std::vector<int> owned;
  for (const auto& [gadgetNumber, gadget] : gadgets)
    if (gadget->window == number) owned.push_back(gadgetNumber);
  for (int gadget : owned) FreeGadget(gadget);
  ForgetMenuItemsOf(number);
  std::erase_if(statusBars, [number](const auto& bar) { return bar.second->window == number; });
  if (currentMenuWindow == number) currentMenuWindow = kNoOwner;
  // Out of the records first: what the window system says about a window
  // being destroyed is no toolkit's.
  std::unique_ptr<Window> window = std::move(it->second);
  windows.erase(it);
  const int owner = window->owner;
  window.reset();
  DropEventsOf(number);
  if (currentWindow == number) currentWindow = owner;
  if (Window* ownerWindow = FindWindowRecord(owner)) Activate(*ownerWindow);
}

void Core::CloseAll() {
  while (!windows.empty()) CloseWindow(NextWindowToClose(windows));
  ForgetImages();
  queue_.clear();
  currentWindow = kNoOwner;
}

void Core::Shutdown() {
  CloseAll();
  editorFactory.reset();
  requesters.reset();
}

Gadget* Core::AddGadget(int number, std::unique_ptr<Gadget> gadget) {
  if (!FindWindowRecord(currentWindow)) return nullptr;
  FreeGadget(number);
  gadget->window = currentWindow;
  Gadget* record = gadget.get();
  gadgets[number] = std::move(gadget);
  return record;
}

void Core::FreeGadget(int number) {
  auto it = gadgets.find(number);
  if (it == gadgets.end()) return;
  std::unique_ptr<Gadget> gadget = std::move(it->second);
  gadgets.erase(it);
  gadget.reset();
}

StatusBar& Core::AddStatusBar(int number, std::unique_ptr<StatusBar> bar) {
  StatusBar& record = *bar;
  statusBars[number] = std::move(bar);
  currentStatusBar = number;
  return record;
}

void Core::ForgetMenuItemsOf(int window) {
  std::erase_if(menuItems, [window](const auto& item) { return item.second == window; });
}

void Core::RunTimer(int window, int timer) {
  Window* record = FindWindowRecord(window);
  if (!record) return;
  auto it = record->timers.find(timer);
  if (it == record->timers.end()) return;
  std::function<void()> callback = it->second;  // the callback may kill its own timer
  if (callback) callback();
  timerRan_ = true;  // after: a callback that waits resets it for its own wait
}

// ---- events

void Core::Post(Event event) { queue_.push_back({event, SourceWindow(event)}); }

void Core::RequestClose(int number) {
  Window* window = FindWindowRecord(number);
  if (window && IsEnabled(*window)) Post({EventKind::Close, number});
}

Event Core::Pop() {
  Event event = queue_.front().event;
  queue_.pop_front();
  return event;
}

int Core::SourceWindow(const Event& event) const {
  switch (event.kind) {
    case EventKind::Close: return event.source;
    case EventKind::Gadget: {
      const Gadget* gadget = FindGadgetRecord(event.source);
      return gadget ? gadget->window : kNoOwner;
    }
    case EventKind::Menu: {
      auto item = menuItems.find(event.source);
      if (item != menuItems.end()) return item->second;
      for (const auto& [number, window] : windows)
        for (const auto& [key, menuEvent] : window->shortcuts)
          if (menuEvent == event.source) return number;
      return kNoOwner;
    }
    case EventKind::None: break;
  }
  return kNoOwner;
}

void Core::DropEventsOf(int window) {
  std::erase_if(queue_, [window](const QueuedEvent& queued) { return queued.window == window; });
}

void Core::ShowNewWindows() {
  for (auto& [number, window] : windows) {
    if (!window->shownAtNextWait) continue;
    window->shownAtNextWait = false;
    Show(*window);
  }
}

std::chrono::steady_clock::time_point Core::FrameNow() const {
  return frameClock ? frameClock() : std::chrono::steady_clock::now();
}

void Core::BeginWait(bool blocking) {
  ShowNewWindows();
  std::optional<std::chrono::steady_clock::time_point> now;
  for (auto& [number, gadget] : gadgets) {
    if (!gadget->progressToShow) continue;
    if (!blocking && gadget->progressShownAt) {
      if (!now) now = FrameNow();
      if (*now - *gadget->progressShownAt < kFrameInterval) continue;
      if (!MovesTheBar(*gadget, *gadget->progressToShow)) continue;
    }
    ShowProgress(number);
  }
}

void Core::DispatchPending() {
  ShowNewWindows();
  DispatchNative();
}

Event Core::WaitEvent() {
  BeginWait(true);
  for (;;) {
    // Told to end, every loop gets a close event, so that each ends in order.
    if (os::PendingTermination()) return {EventKind::Close, kNoOwner};
    if (HasEvents()) return Pop();
    DispatchPending();
    if (HasEvents()) return Pop();
    if (idleHook) {
      idleHook();
      continue;
    }
    Block();
  }
}

Event Core::WaitEvent(int milliseconds, std::span<const os::InputToWatch> watched) {
  BeginWait(false);
  if (HasEvents()) return Pop();
  if (milliseconds <= 0) {
    // A look without waiting: what the window system has, and input
    // already there, end it before the window system's wait is set up.
    DispatchPending();
    if (HasEvents()) return Pop();
    if (os::PendingTermination() || os::WaitForInput(watched, 0)) return {};
  } else if (os::PendingTermination()) {
    return {};
  }
  // One wait: the window system's own, which dispatches what it has,
  // watches the inputs and ends on the first of them, an event, a timer's
  // tick or the time; no look before it, which would cost a second wake.
  timerRan_ = false;
  Run(std::max(milliseconds, 0), watched,
      [this] { return HasEvents() || timerRan_ || os::PendingTermination(); });
  return HasEvents() ? Pop() : Event{};
}

// ---- progress

void Core::SetProgress(Gadget& gadget, int value) {
  if (value < gadget.progressMinimum || value > gadget.progressMaximum) return;
  gadget.progressToShow = value;
}

int Core::Progress(const Gadget& gadget, int shown) const { return gadget.progressToShow.value_or(shown); }

void Core::ShowProgress(int number) {
  Gadget* gadget = FindGadgetRecord(number);
  if (!gadget || !gadget->progressToShow) return;
  const int value = *gadget->progressToShow;
  gadget->progressToShow.reset();
  gadget->progressShownAt = FrameNow();
  gadget->progressShown = value;
  ++gadget->progressShowCalls;
  ShowProgressValue(*gadget, value);
}

int Core::SetProgressMaximum(int number, Gadget& gadget, int maximum) {
  ShowProgress(number);  // a value set before the range came before it
  gadget.progressMaximum = maximum;
  return maximum > gadget.progressMinimum ? maximum : gadget.progressMinimum + 1;
}

// ---- requesters

Requesters& Core::TheRequesters() {
  if (!requesters) requesters = MakeRequesters();
  return *requesters;
}

int Core::MessageBox(const std::string& title, const std::string& text, unsigned flags) {
  if (os::PendingTermination()) return (flags & MbYesNo) ? IdNo : IdOk;
  ShowNewWindows();
  return TheRequesters().MessageBox(title, text, flags);
}

std::string Core::OpenFile(const std::string& title, const std::string& defaultName,
                           const std::string& filter, int filterIndex) {
  if (os::PendingTermination()) return {};
  ShowNewWindows();
  return TheRequesters().OpenFile(title, defaultName, filter, filterIndex);
}

std::string Core::SaveFile(const std::string& title, const std::string& defaultName,
                           const std::string& filter, int filterIndex) {
  if (os::PendingTermination()) return {};
  ShowNewWindows();
  return TheRequesters().SaveFile(title, defaultName, filter, filterIndex);
}

std::intptr_t Core::Send(int gadget, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  Gadget* record = FindGadgetRecord(gadget);
  if (!record || !record->editor) return 0;
  return record->editor->Send(message, wParam, lParam);
}

}  // namespace core

// ---- the contract's operations that are rules alone

Event Toolkit::WaitEvent() { return TheCore().WaitEvent(); }

Event Toolkit::WaitEvent(int milliseconds, std::span<const os::InputToWatch> watched) {
  return TheCore().WaitEvent(milliseconds, watched);
}

void Toolkit::CloseWindow(int number) { TheCore().CloseWindow(number); }

void Toolkit::CloseAll() { TheCore().CloseAll(); }

int Toolkit::MessageBox(const std::string& title, const std::string& text, unsigned flags) {
  return TheCore().MessageBox(title, text, flags);
}

std::string Toolkit::OpenFileRequester(const std::string& title, const std::string& defaultName,
                                       const std::string& filter, int filterIndex) {
  return TheCore().OpenFile(title, defaultName, filter, filterIndex);
}

std::string Toolkit::SaveFileRequester(const std::string& title, const std::string& defaultName,
                                       const std::string& filter, int filterIndex) {
  return TheCore().SaveFile(title, defaultName, filter, filterIndex);
}

void Toolkit::SetEditorFactory(std::unique_ptr<EditorFactory> factory) {
  TheCore().editorFactory = std::move(factory);
}

std::intptr_t Toolkit::Send(int gadget, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  return TheCore().Send(gadget, message, wParam, lParam);
}

}  // namespace toolkit
