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
  button->click();
  return true;
}

// ---- menus, the status bar, images, requesters

bool ToolkitProbe::ChooseMenuItem(int number) {
  auto it = Records().menuItems.find(number);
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

}  // namespace toolkit
