/*
 * Reads the state of windows, gadgets, menus and images back from the shared records and their
 * live Qt widgets, and performs the operator's clicks, menu choices and close requests on them. A
 * number is first looked up through Records(), then the widget found there is asked for its
 * answer. The queries that read through a looked-up record or widget give an empty string, zero or
 * false when nothing is found, so callers need no existence check first.
 */
#include "toolkit/toolkit_probe.h"

#include "toolkit/qt/toolkit_impl.h"

namespace toolkit {

ToolkitProbe Probe() { return ToolkitProbe(Ui()); }

// ---- events

void ToolkitProbe::PostEvent(Event event) { Records().Post(event); }

void ToolkitProbe::SetIdleHook(std::function<void()> hook) { Records().idleHook = std::move(hook); }

// ---- windows

bool ToolkitProbe::IsWindowOpen(int number) const {
  return Records().FindWindow(number) != nullptr;
}

std::string ToolkitProbe::WindowTitle(int number) const {
  auto* window = Records().FindWindow(number);
  return window ? FromQt(window->frame->windowTitle()) : std::string();
}

bool ToolkitProbe::IsWindowEnabled(int number) const {
  auto* window = Records().FindWindow(number);
  return window && window->frame->isEnabled();
}

void ToolkitProbe::RequestClose(int number) { Records().RequestClose(number); }

bool ToolkitProbe::IsTimerRunning(int window, int timer) const {
  auto* record = Records().FindWindow(window);
  return record && record->timers.count(timer) != 0;
}

int ToolkitProbe::ShortcutEvent(int window, Key key) const {
  auto* record = Records().FindWindow(window);
  if (!record) return 0;
  auto it = record->shortcuts.find(key);
  // Zero stands for an unknown window as well as for a key without a shortcut.
  return it == record->shortcuts.end() ? 0 : it->second;
}

// ---- gadgets

bool ToolkitProbe::GadgetExists(int gadget) const {
  return Records().FindGadget(gadget) != nullptr;
}

int ToolkitProbe::CountItems(int list) const {
  auto* widget = Records().Widget<QListWidget>(list);
  return widget ? widget->count() : 0;
}

std::string ToolkitProbe::ItemText(int list, int position) const {
  auto* widget = Records().Widget<QListWidget>(list);
  // Qt gives null for a row outside the list: with three items, positions 0 to 2 have a text and 3
  // gives an empty string.
  QListWidgetItem* item = widget ? widget->item(position) : nullptr;
  return item ? FromQt(item->text()) : std::string();
}

std::string ToolkitProbe::Text(int gadget) const {
  if (QAbstractButton* button = Records().TextButton(gadget)) return FromQt(button->text());
  if (auto* label = Records().Widget<QLabel>(gadget)) return FromQt(label->text());
  return {};
}

int ToolkitProbe::Attribute(int gadget, int attribute) const {
  if (!Records().Widget<QProgressBar>(gadget) || attribute != kAttributeProgressMaximum) return 0;
  // The maximum is taken from the gadget's record, not from the progress bar itself.
  return Records().FindGadget(gadget)->progressMaximum;
}

bool ToolkitProbe::IsGadgetDisabled(int gadget) const {
  auto* widget = Records().Widget<QWidget>(gadget);
  // Qt disables children along with their parent, so true may come from the parent's state. A
  // missing gadget gives false.
  return widget && !widget->isEnabled();
}

std::string ToolkitProbe::ToolTip(int gadget) const {
  auto* widget = Records().Widget<QWidget>(gadget);
  return widget ? FromQt(widget->toolTip()) : std::string();
}

bool ToolkitProbe::GadgetGeometry(int gadget, int geometry[4]) const {
  auto* widget = Records().Widget<QWidget>(gadget);
  // On false the caller's array is left unwritten.
  if (!widget) return false;
  QRect rect = widget->geometry();
  geometry[0] = rect.x();
  geometry[1] = rect.y();
  geometry[2] = rect.width();
  geometry[3] = rect.height();
  return true;
}

bool ToolkitProbe::Click(int gadget) {
  auto* button = Records().Widget<QAbstractButton>(gadget);
  // Qt's click() does nothing on a disabled button and reports nothing, so this test is what tells
  // the caller.
  if (!button || !button->isEnabled() || !button->window()->isEnabled()) return false;
  button->click();
  return true;
}

// ---- menus, the status bar, images, requesters

bool ToolkitProbe::ChooseMenuItem(int number) {
  auto it = Records().menuItems.find(number);
  // A menu item maps to its window's number, and a disabled window refuses its menu.
  if (it == Records().menuItems.end() || !IsWindowEnabled(it->second)) return false;
  QAction* action = Records().actions[number];
  if (!action) return false;
  action->trigger();
  return true;
}

std::string ToolkitProbe::StatusText(int bar, int field) const {
  QLabel* label = Records().StatusField(bar, field);
  return label ? FromQt(label->text()) : std::string();
}

bool ToolkitProbe::ImageExists(int number) const { return Records().images.count(number) != 0; }

void ToolkitProbe::SetRequesters(std::unique_ptr<Requesters> requesters) {
  // The records take ownership of the new requesters in place of those held before.
  Records().requesters = std::move(requesters);
}

}  // namespace toolkit
