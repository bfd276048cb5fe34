// The toolkit's bookkeeping and rules, written once for every backend: the
// records of windows, gadgets, menu items and status bars by object number,
// the one event queue with the window each event came from, progress values
// kept until the next wait that is due to show a frame, what closing a window takes with it, and the
// rule that once the process is told to end every wait gives a close event
// and no requester shows. A backend derives its records and its
// Toolkit::Impl from these and adds only its native calls.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "os/input_to_watch.h"
#include "toolkit/editor.h"
#include "toolkit/requesters.h"
#include "toolkit/toolkit.h"

namespace toolkit::core {

// What a window holds beyond its native objects, which the backend's
// record adds; destroying the record destroys them.
struct Window {
  virtual ~Window() = default;
  int number = kNoOwner;
  int owner = kNoOwner;
  int innerWidth = 0;
  int innerHeight = 0;
  bool shownAtNextWait = false;
  std::map<int, std::function<void()>> timers;  // by timer number
  std::map<Key, int> shortcuts;                 // key and its menu event
};

// What the editor gadget hands its component, to be passed back with each
// notification.
struct EditorContext {
  int gadget = 0;
  EditorCallback callback;
};

// A gadget; the backend's record adds its native control, and destroying
// the record destroys that.
struct Gadget {
  virtual ~Gadget() = default;
  int window = 0;
  int progressMinimum = 0;
  int progressMaximum = 0;
  int progressWidth = 0;              // of the bar, in pixels
  std::optional<int> progressToShow;  // set, and handed to the control at a frame it moves the bar
  std::optional<std::chrono::steady_clock::time_point> progressShownAt;
  int progressShown = 0;      // the value last handed to the control
  int progressShowCalls = 0;  // how often the control was handed one
  std::unique_ptr<EditorContext> editorContext;
  std::unique_ptr<EditorWidget> editor;
};

struct StatusBar {
  virtual ~StatusBar() = default;
  int window = 0;
};

// The notify function an editor component is made with: it gives each
// notification to the gadget's callback.
void NotifyEditor(void* context, int code);

class Core {
 public:
  Core() = default;
  virtual ~Core() = default;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // ---- records
  std::map<int, std::unique_ptr<Window>> windows;
  std::map<int, std::unique_ptr<Gadget>> gadgets;
  std::map<int, int> menuItems;  // item number and its window
  std::map<int, std::unique_ptr<StatusBar>> statusBars;
  int currentWindow = kNoOwner;
  int currentMenuWindow = kNoOwner;
  int currentStatusBar = -1;
  std::function<void()> idleHook;  // the probe's script, run when a blocking wait finds nothing
  // The probe's clock for the frames progress is shown at; the steady clock when unset.
  std::function<std::chrono::steady_clock::time_point()> frameClock;
  std::unique_ptr<Requesters> requesters;
  std::unique_ptr<EditorFactory> editorFactory;

  Window* FindWindowRecord(int number) const;
  Gadget* FindGadgetRecord(int number) const;
  StatusBar* FindStatusBarRecord(int number) const;
  // Takes the window's record, closing any window that held the number,
  // and makes it the current window: gadgets created next go into it.
  Window& AddWindow(int number, std::unique_ptr<Window> window);
  void CloseWindow(int number);
  // Owned windows before their owners, then the images, the queue.
  void CloseAll();
  // Closes everything and lets the requesters and the editor component go.
  void Shutdown();
  // Registers a gadget of the current window, replacing any gadget that
  // held the number; nullptr when there is no current window.
  Gadget* AddGadget(int number, std::unique_ptr<Gadget> gadget);
  void FreeGadget(int number);
  StatusBar& AddStatusBar(int number, std::unique_ptr<StatusBar> bar);
  void ForgetMenuItemsOf(int window);
  // Runs a timer's callback, which may kill the timer itself. A timed wait
  // ends once a timer's callback has run in it, so that whoever waits sees
  // what the tick changed at once (the link's no-progress count).
  void RunTimer(int window, int timer);

  // ---- events
  void Post(Event event);
  // What the window system's close box does: a close event for an enabled window.
  void RequestClose(int number);
  // The window an event comes from as it happens: the window asked to
  // close, the gadget's window, the window of the menu item or shortcut;
  // none for an event whose source names nothing.
  int SourceWindow(const Event& event) const;
  bool HasEvents() const { return !queue_.empty(); }
  Event WaitEvent();
  Event WaitEvent(int milliseconds, std::span<const os::InputToWatch> watched);
  // Dispatches what the window system has pending, without waiting.
  void DispatchPending();

  // ---- progress: a value reads back at once and reaches the control at
  // the next wait that is due to show a frame (at most one a display frame,
  // 60 a second), as painting it inside an exchange holds up the next byte
  // and painting more often than the display shows is work for nothing. A
  // blocking wait shows what is left: the last value set always shows.
  // A value outside the range is ignored.
  void SetProgress(Gadget& gadget, int value);
  int Progress(const Gadget& gadget, int shown) const;
  // Stores a new maximum, handing the control what was set before it
  // first; gives the maximum to show, as an empty range shows empty.
  int SetProgressMaximum(int number, Gadget& gadget, int maximum);

  // ---- requesters: a process on its way out asks nothing and is told nothing.
  int MessageBox(const std::string& title, const std::string& text, unsigned flags);
  std::string OpenFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex);
  std::string SaveFile(const std::string& title, const std::string& defaultName, const std::string& filter,
                       int filterIndex);

  std::intptr_t Send(int gadget, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

  void ShowNewWindows();

 protected:
  // ---- the backend's native calls
  virtual bool IsEnabled(const Window& window) const = 0;
  virtual void Show(Window& window) = 0;
  // After an owned window closed, its owner is the active window again.
  virtual void Activate(Window& owner) = 0;
  virtual void ShowProgressValue(Gadget& gadget, int value) = 0;
  virtual void DispatchNative() = 0;
  // Until the window system has something to dispatch, or the process is
  // told to end.
  virtual void Block() = 0;
  // Runs the window system until the time is up, a watched input (or the
  // process's termination input) has something to read, or `done` gives true.
  virtual void Run(int milliseconds, std::span<const os::InputToWatch> watched,
                   const std::function<bool()>& done) = 0;
  virtual std::unique_ptr<Requesters> MakeRequesters() = 0;
  virtual void ForgetImages() = 0;

 private:
  struct QueuedEvent {
    Event event;
    int window = kNoOwner;
  };

  Event Pop();
  // A window that is gone takes its events with it: a second close request
  // for a dialog must not reach the main loop as the main window's.
  void DropEventsOf(int window);
  void ShowProgress(int number);
  std::chrono::steady_clock::time_point FrameNow() const;
  // What changed since the last wait goes on the screen at this one: the
  // new windows, and the progress values whose frame is due (all of them
  // before a blocking wait).
  void BeginWait(bool blocking);
  Requesters& TheRequesters();

  std::deque<QueuedEvent> queue_;
  bool timerRan_ = false;
};

// The toolkit of this process, for Ui(); set by the backend's constructor,
// forgotten by its destructor.
void MakeCurrent(Toolkit* toolkit);
void ForgetCurrent(const Toolkit* toolkit);

}  // namespace toolkit::core
