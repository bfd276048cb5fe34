// What tests do with the toolkit beyond what the application does: read
// back what is on the screen and act as the operator (clicks, menu
// choices, the close box), queue events, run a script whenever a wait
// finds nothing to do, and put scripted requesters in place of Qt's boxes.
// Only tests include it; the application never links it. As the toolkit,
// a number that names no live object gives nothing, 0 or "".
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/toolkit.h"

namespace toolkit {

class Requesters;
namespace core {
class Core;
}

class ToolkitProbe {
 public:
  explicit ToolkitProbe(Toolkit& toolkit) : toolkit_(toolkit) {}

  // ---- events
  // Queues an event as if the window system had produced it. Closing a
  // window drops the queued events that came from it.
  void PostEvent(Event event);
  // Called each time a blocking wait finds no event queued, so a script can
  // act as the operator. Empty by default.
  void SetIdleHook(std::function<void()> hook);
  // The clock the toolkit's frames are counted by (progress reaches its
  // control at most once a frame); the steady clock when empty, the default.
  void SetFrameClock(std::function<std::chrono::steady_clock::time_point()> clock);

  // ---- windows
  bool IsWindowOpen(int number) const;
  std::string WindowTitle(int number) const;
  bool IsWindowEnabled(int number) const;
  // What the window system's close box does: a close event for the window
  // (an enabled one; a disabled window takes no close request).
  void RequestClose(int number);
  bool IsTimerRunning(int window, int timer) const;
  int ShortcutEvent(int window, Key key) const;  // 0 when none is bound

  // ---- gadgets
  bool GadgetExists(int gadget) const;
  // A progress bar's value as last handed to its control, and how many
  // times one was handed to it.
  int ProgressShown(int gadget) const;
  int ProgressShowCalls(int gadget) const;
  int CountItems(int list) const;
  std::string ItemText(int list, int position) const;
  // Of a button, check box or label; a picture button has none.
  std::string Text(int gadget) const;
  int Attribute(int gadget, int attribute) const;
  bool IsGadgetDisabled(int gadget) const;
  std::string ToolTip(int gadget) const;
  // x, y, width and height of a gadget in its window's inner area.
  bool GadgetGeometry(int gadget, int geometry[4]) const;
  // A click on a button or check box, as the operator's; nothing when the
  // gadget or its window is disabled.
  bool Click(int gadget);

  // ---- the keyboard
  // ShiftTab: Tab with Shift held, which moves the keyboard backwards.
  enum class OperatorKey { Tab, ShiftTab, Escape, Space };
  // The gadget that holds the window's keyboard focus (kept while another
  // window is active), 0 when none does.
  int FocusedGadget(int window) const;
  // Gives the gadget the keyboard, as the operator's Tab to it would.
  bool Focus(int gadget);
  // A key the operator presses and lets go in the window, as the window
  // system hands it to the control with the focus; its effect comes at
  // the next waits.
  bool PressKey(int window, OperatorKey key);

  // ---- menus, the status bar, images, requesters
  // The operator's choice of a menu item; nothing when its window is disabled.
  bool ChooseMenuItem(int number);
  std::string StatusText(int bar, int field) const;
  bool ImageExists(int number) const;
  void SetRequesters(std::unique_ptr<Requesters> requesters);

 private:
  Toolkit::Impl& Records() const { return *toolkit_.impl_; }
  core::Core& TheCore() const;  // the records both backends share

  Toolkit& toolkit_;
};

// The probe of the toolkit of this process (see Ui()).
ToolkitProbe Probe();

}  // namespace toolkit
