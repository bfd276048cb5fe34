// The probe over Qt: what is on the screen is read back from the widgets
// themselves, and the operator's actions are the widgets' own (a click, a
// menu action triggered, the close box's request).
#include "toolkit/toolkit_probe.h"

#include "toolkit/qt/toolkit_impl.h"

namespace toolkit {

// ---- windows

std::string ToolkitProbe::WindowTitle(int number) const {
  auto* window = Records().FindWindow(number);
  return window ? FromQt(window->frame->windowTitle()) : std::string();
}

// ChooseMenuItem relies on this too, so an unknown window counts as not enabled.
bool ToolkitProbe::IsWindowEnabled(int number) const {
  auto* window = Records().FindWindow(number);
  return window && window->frame->isEnabled();
}

void ToolkitProbe::RequestClose(int number) { Records().RequestClose(number); }

// ---- gadgets

int ToolkitProbe::CountItems(int list) const {
  auto* widget = Records().Widget<QListWidget>(list);
  return widget ? widget->count() : 0;
}

std::string ToolkitProbe::ItemText(int list, int position) const {
  auto* widget = Records().Widget<QListWidget>(list);
  // A negative position or one equal to the item count gives null in Qt, and so an empty text.
  QListWidgetItem* item = widget ? widget->item(position) : nullptr;
  return item ? FromQt(item->text()) : std::string();
}

std::string ToolkitProbe::Text(int gadget) const {
  // Buttons are tried before labels; a gadget that is neither gives an empty string.
  if (QAbstractButton* button = Records().TextButton(gadget)) return FromQt(button->text());
  if (auto* label = Records().Widget<QLabel>(gadget)) return FromQt(label->text());
  return {};
}

int ToolkitProbe::Attribute(int gadget, int attribute) const {
  if (!Records().Widget<QProgressBar>(gadget) || attribute != kAttributeProgressMaximum) return 0;
  return Records().FindGadget(gadget)->progressMaximum;
}

bool ToolkitProbe::IsGadgetDisabled(int gadget) const {
  auto* widget = Records().Widget<QWidget>(gadget);
  return widget && !widget->isEnabled();
}

std::string ToolkitProbe::ToolTip(int gadget) const {
  auto* widget = Records().Widget<QWidget>(gadget);
  return widget ? FromQt(widget->toolTip()) : std::string();
}

bool ToolkitProbe::GadgetGeometry(int gadget, int geometry[4]) const {
  auto* widget = Records().Widget<QWidget>(gadget);
  if (!widget) return false;
  // Qt measures this position from the parent widget's corner, not from the screen's.
  QRect rect = widget->geometry();
  geometry[0] = rect.x();
  geometry[1] = rect.y();
  geometry[2] = rect.width();
  geometry[3] = rect.height();
  return true;
}

bool ToolkitProbe::Click(int gadget) {
  auto* button = Records().Widget<QAbstractButton>(gadget);
  if (!button || !button->isEnabled() || !button->window()->isEnabled()) return false;
  // Handlers connected directly to the button have run by the time click() returns.
  button->click();
  return true;
}

// ---- the keyboard

int ToolkitProbe::FocusedGadget(int window) const {
  // Gives 0 for an unknown window, for one without a focus widget, and when the focus lies in no
  // gadget.
  auto* record = Records().FindWindow(window);
  QWidget* focus = record ? record->frame->focusWidget() : nullptr;
  if (!focus) return 0;
  for (const auto& [number, gadget] : Records().gadgets) {
    QWidget* widget = static_cast<const detail::Gadget&>(*gadget).widget.data();
    // The focus may sit on an inner part of a compound widget, such as the line edit of an
    // editable combo box, so the gadget holding it counts as well.
    if (gadget->window == window && widget && (widget == focus || widget->isAncestorOf(focus))) return number;
  }
  return 0;
}

bool ToolkitProbe::Focus(int gadget) {
  auto* widget = Records().Widget<QWidget>(gadget);
  // A widget that takes no focus by any means is refused, as is a disabled one.
  if (!widget || !widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus) return false;
  // Widgets can react to the reason: a line edit selects its whole text when reached by Tab.
  widget->setFocus(Qt::TabFocusReason);
  return true;
}

// True means that the key was queued, not that a widget has handled it; the effect shows only
// after events are processed.
bool ToolkitProbe::PressKey(int window, OperatorKey key) {
  auto* record = Records().FindWindow(window);
  if (!record) return false;
  Qt::Key qtKey = Qt::Key_Tab;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text;
  switch (key) {
    case OperatorKey::Tab: qtKey = Qt::Key_Tab, text = "\t"; break;
    // As X11 hands it to Qt: Shift+Tab arrives as the back-tab key.
    case OperatorKey::ShiftTab: qtKey = Qt::Key_Backtab, modifiers = Qt::ShiftModifier; break;
    case OperatorKey::Escape: qtKey = Qt::Key_Escape, text = "\x1b"; break;
    case OperatorKey::Space: qtKey = Qt::Key_Space, text = " "; break;
  }
  // Down and up, to the focused widget (the window itself when none has the
  // keyboard), queued as the window system's; the waits deliver them.
  QWidget* target = record->frame->focusWidget();
  // Press and release share this target, so the release still goes to the old widget when the
  // press moves the focus.
  if (!target) target = record->frame;
  // Qt's event queue owns posted events and deletes them, so they must be made with new and not
  // touched afterwards.
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey, modifiers, text));
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey, modifiers, text));
  return true;
}

// ---- menus, the status bar, images, requesters

bool ToolkitProbe::ChooseMenuItem(int number) {
  auto it = Records().menuItems.find(number);
  // The item's stored value is its window's number; while that window is disabled, the choice is
  // refused before its action is looked up.
  if (it == Records().menuItems.end() || !IsWindowEnabled(it->second)) return false;
  QAction* action = Records().actions[number];
  if (!action) return false;
  // Directly connected handlers run inside this call, before true is returned.
  action->trigger();
  return true;
}

std::string ToolkitProbe::StatusText(int bar, int field) const {
  QLabel* label = Records().StatusField(bar, field);
  // An unknown field and an empty one both read as an empty string.
  return label ? FromQt(label->text()) : std::string();
}

bool ToolkitProbe::ImageExists(int number) const { return Records().images.count(number) != 0; }

}  // namespace toolkit
