// The window toolkit as the application uses it: windows, gadgets, menus,
// the status bar, timers, images and the event waits, every object
// addressed by its object number. An operation on a number that names no
// live object does nothing and returns 0 (or an empty text). Everything
// runs on the one UI thread. What only tests do (read the screen back, act
// as the operator) is in toolkit_probe.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "os/input_to_watch.h"

namespace toolkit {

class EditorFactory;
namespace core {
class Core;
}

enum class EventKind : int { None = 0, Gadget = 13100, Menu = 13101, Close = 16 };

struct Event {
  EventKind kind = EventKind::None;
  int source = 0;  // the gadget or menu item; the window for a close event
};

constexpr int kNoOwner = -1;

// Message box flags and answers keep the values the requester API is known by.
enum MessageBoxFlags : unsigned { MbOk = 0x0, MbYesNo = 0x4, MbIconError = 0x10 };
enum MessageBoxAnswer : int { IdOk = 1, IdYes = 6, IdNo = 7 };

enum class Key { AltF4 };

// List styles.
constexpr int kListStyleClickToggles = 8;  // each click toggles a line's selection

// Gadget attribute numbers.
constexpr int kAttributeProgressMaximum = 2;

// Called by the editor gadget for each of the component's notifications.
using EditorCallback = std::function<std::intptr_t(int gadget, int notification)>;

class Toolkit {
 public:
  // Starts the toolkit (and the windowing library) for this process; the
  // instance is reachable through Ui() until it is destroyed.
  Toolkit();
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // ---- events
  // Blocks until an event comes. Repainting and timer callbacks run only
  // inside waits; an event returned and ignored is gone. Once the process
  // is told to end (os/termination.h), every wait gives a close event that
  // names no window, so that each loop ends in order, and requesters show
  // nothing: a box gives IdOk (IdNo when it asks), a file requester "".
  Event WaitEvent();
  // As WaitEvent, but gives an event of kind None when none comes in time,
  // or as soon as one of the watched inputs has something to read: a caller
  // that waits for a device as well wakes when it answers. Inputs that are
  // not set are ignored.
  Event WaitEvent(int milliseconds, std::span<const os::InputToWatch> watched = {});

  // ---- windows
  // Opens a fixed-size window with the given inner size, centred, shown and
  // active; gadgets created next go into it.
  bool OpenWindow(int number, int innerWidth, int innerHeight, const std::string& title,
                  int owner = kNoOwner);
  void CloseWindow(int number);
  void SetWindowTitle(int number, const std::string& title);
  void EnableWindow(int number, bool enabled);
  void StartTimer(int window, int timer, int periodMilliseconds, std::function<void()> callback);
  void KillTimer(int window, int timer);
  void AddShortcut(int window, Key key, int menuEvent);
  void RemoveShortcuts(int window);

  // ---- gadgets, created in the current window
  bool CreateButton(int number, int x, int y, int width, int height, const std::string& text);
  bool CreateImageButton(int number, int x, int y, int width, int height, int image);
  bool CreateLabel(int number, int x, int y, int width, int height, const std::string& text);
  bool CreateCheckBox(int number, int x, int y, int width, int height, const std::string& text);
  bool CreateProgressBar(int number, int x, int y, int width, int height, int minimum, int maximum);
  // kListStyleClickToggles: each click toggles a line's selection.
  bool CreateList(int number, int x, int y, int width, int height, int style);
  // The editor component's window, made by the installed editor factory.
  bool CreateEditor(int number, int x, int y, int width, int height, EditorCallback callback);

  void AddItem(int list, int position, const std::string& text);
  void SetItemText(int list, int position, const std::string& text);
  void ClearItems(int list);

  void SetText(int gadget, const std::string& text);
  // Progress value, or check box 1 / 0. A progress value reads back at once
  // and is painted at the next wait, never inside the call.
  void SetState(int gadget, int state);
  int State(int gadget) const;
  void SetAttribute(int gadget, int attribute, int value);
  void DisableGadget(int gadget, bool disabled);
  void SetToolTip(int gadget, const std::string& text);
  // Sends a message to the editor gadget and gives its result.
  std::intptr_t Send(int gadget, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

  // ---- menu bar and status bar
  bool CreateMenu(int number, int window);
  void MenuTitle(const std::string& text);
  void MenuItem(int number, const std::string& text);
  void MenuSeparator();
  bool CreateStatusBar(int number, int window);
  void AddStatusField(int width);
  void SetStatusText(int bar, int field, const std::string& text);

  // ---- requesters (modal)
  int MessageBox(const std::string& title, const std::string& text, unsigned flags);
  // Both give the full path, or "" when cancelled. The filter is description
  // and pattern pairs separated by "|"; "" shows all files.
  std::string OpenFileRequester(const std::string& title, const std::string& defaultName,
                                const std::string& filter, int filterIndex);
  std::string SaveFileRequester(const std::string& title, const std::string& defaultName,
                                const std::string& filter, int filterIndex);

  // ---- images and the editor component
  bool CreateImageFromMemory(int number, const void* data, std::size_t size);
  // The icon every window carries, from ICO data of one or more sizes.
  bool SetApplicationIcon(const void* icoData, std::size_t size);
  void SetEditorFactory(std::unique_ptr<EditorFactory> factory);

  // Closes every window (with its gadgets), timer and image still open.
  void CloseAll();

 private:
  void WatchForTermination();
  // The records and rules both backends share (toolkit_core.h), in Impl.
  core::Core& TheCore() const;
  friend class ToolkitProbe;  // what tests read back and do as the operator
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The toolkit of this process; it must have been constructed.
Toolkit& Ui();

}  // namespace toolkit
