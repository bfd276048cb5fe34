// The probe over Win32: what is on the screen is read back from the
// controls themselves (texts, states, lines, geometry, enabled state), and
// the operator's actions are the messages a user's action makes: BM_CLICK
// on a button, WM_COMMAND for a menu item, SC_CLOSE for the close box.
#include "toolkit/toolkit_probe.h"

#include "toolkit/win32/toolkit_impl.h"

namespace toolkit {

using detail::GadgetKind;
using detail::Narrow;
using detail::WindowText;

// ---- windows

std::string ToolkitProbe::WindowTitle(int number) const {
  auto* window = Records().FindWindowRecord(number);
  return window ? WindowText(window->frame) : std::string();
}

bool ToolkitProbe::IsWindowEnabled(int number) const {
  auto* window = Records().FindWindowRecord(number);
  return window && ::IsWindowEnabled(window->frame);
}

void ToolkitProbe::RequestClose(int number) {
  // The close box's command; a disabled window cannot be asked.
  auto* window = Records().FindWindowRecord(number);
  if (window && ::IsWindowEnabled(window->frame)) SendMessageW(window->frame, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// ---- gadgets

int ToolkitProbe::CountItems(int list) const {
  HWND control = Records().Control(list, {GadgetKind::List});
  return control ? int(SendMessageW(control, LB_GETCOUNT, 0, 0)) : 0;
}

std::string ToolkitProbe::ItemText(int list, int position) const {
  HWND control = Records().Control(list, {GadgetKind::List});
  if (!control) return {};
  const LRESULT length = SendMessageW(control, LB_GETTEXTLEN, WPARAM(position), 0);
  if (length == LB_ERR) return {};
  std::wstring text(std::size_t(length) + 1, L'\0');
  const LRESULT got = SendMessageW(control, LB_GETTEXT, WPARAM(position), LPARAM(text.data()));
  return got == LB_ERR ? std::string() : Narrow(text.data(), std::size_t(got));
}

std::string ToolkitProbe::Text(int gadget) const {
  return WindowText(Records().Control(gadget, {GadgetKind::Button, GadgetKind::CheckBox, GadgetKind::Label}));
}

int ToolkitProbe::Attribute(int gadget, int attribute) const {
  if (!Records().Control(gadget, {GadgetKind::ProgressBar}) || attribute != kAttributeProgressMaximum)
    return 0;
  return Records().FindGadget(gadget)->progressMaximum;
}

bool ToolkitProbe::IsGadgetDisabled(int gadget) const {
  HWND control = Records().Control(gadget);
  return control && !::IsWindowEnabled(control);
}

std::string ToolkitProbe::ToolTip(int gadget) const {
  HWND control = Records().Control(gadget);
  if (!control) return {};
  auto* window = Records().FindWindowRecord(Records().FindGadget(gadget)->window);
  if (!window || !window->toolTips) return {};
  std::wstring text(1024, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window->frame;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  if (!SendMessageW(window->toolTips, TTM_GETTOOLINFOW, 0, LPARAM(&tool))) return {};
  tool.lpszText = text.data();
  SendMessageW(window->toolTips, TTM_GETTEXTW, WPARAM(text.size()), LPARAM(&tool));
  return Narrow(text.c_str(), wcslen(text.c_str()));
}

bool ToolkitProbe::GadgetGeometry(int gadget, int geometry[4]) const {
  HWND control = Records().Control(gadget);
  if (!control) return false;
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  const Toolkit::Impl& records = Records();
  geometry[0] = records.Unscale(rect.left);
  geometry[1] = records.Unscale(rect.top);
  geometry[2] = records.Unscale(rect.right - rect.left);
  geometry[3] = records.Unscale(rect.bottom - rect.top);
  return true;
}

bool ToolkitProbe::Click(int gadget) {
  HWND button =
      Records().Control(gadget, {GadgetKind::Button, GadgetKind::PictureButton, GadgetKind::CheckBox});
  if (!button || !::IsWindowEnabled(button) || !::IsWindowEnabled(GetAncestor(button, GA_ROOT))) return false;
  // As a mouse click: the button takes it, a check box toggles itself, and
  // the parent gets BN_CLICKED.
  SendMessageW(button, BM_CLICK, 0, 0);
  return true;
}

// ---- the keyboard

namespace {

// The control with the keyboard in the window: the system's focus while the
// window is active, else the one it gives back when the window is again.
HWND FocusOf(const detail::Window& window) {
  if (GetActiveWindow() == window.frame) {
    HWND focus = GetFocus();
    return focus && IsChild(window.frame, focus) ? focus : nullptr;
  }
  return window.lastFocus;
}

}  // namespace

int ToolkitProbe::FocusedGadget(int window) const {
  auto* record = Records().FindWindowRecord(window);
  HWND focus = record ? FocusOf(*record) : nullptr;
  if (!focus) return 0;
  for (const auto& [number, gadget] : Records().gadgets) {
    HWND control = static_cast<const detail::Gadget&>(*gadget).handle;
    if (gadget->window == window && control && (control == focus || IsChild(control, focus))) return number;
  }
  return 0;
}

bool ToolkitProbe::Focus(int gadget) {
  HWND control = Records().Control(gadget);
  if (!control || !::IsWindowEnabled(control)) return false;
  auto* window = Records().FindWindowRecord(Records().FindGadget(gadget)->window);
  if (!window) return false;
  if (GetActiveWindow() == window->frame) {
    SetFocus(control);
  } else {
    window->lastFocus = control;
  }
  return true;
}

bool ToolkitProbe::PressKey(int window, OperatorKey key) {
  auto* record = Records().FindWindowRecord(window);
  if (!record) return false;
  UINT virtualKey = VK_TAB;
  switch (key) {
    case OperatorKey::Tab:
    case OperatorKey::ShiftTab: virtualKey = VK_TAB; break;
    case OperatorKey::Escape: virtualKey = VK_ESCAPE; break;
    case OperatorKey::Space: virtualKey = VK_SPACE; break;
  }
  // The dialog manager reads Shift from the thread's keyboard state when
  // it takes the Tab, which is later, at the waits: Shift stays held there
  // until the next key pressed here (posted keys leave that state alone).
  BYTE keys[256] = {};
  if (GetKeyboardState(keys)) {
    keys[VK_SHIFT] = keys[VK_LSHIFT] = key == OperatorKey::ShiftTab ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  // Down and up, to the focused control (the window itself when none has
  // the keyboard), as the system queues them; the waits dispatch them.
  HWND target = FocusOf(*record);
  if (!target) target = record->frame;
  const LPARAM scan = LPARAM(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(target, WM_KEYDOWN, virtualKey, scan | 1);
  if (key == OperatorKey::Space) PostMessageW(target, WM_CHAR, L' ', scan | 1);
  PostMessageW(target, WM_KEYUP, virtualKey, scan | 1 | LPARAM(0xC0000000));
  return true;
}

// ---- menus, the status bar, images, requesters

bool ToolkitProbe::ChooseMenuItem(int number) {
  auto it = Records().menuItems.find(number);
  if (it == Records().menuItems.end() || !IsWindowEnabled(it->second)) return false;
  // What the menu sends its window when the item is chosen.
  SendMessageW(Records().FindWindowRecord(it->second)->frame, WM_COMMAND, MAKEWPARAM(number, 0), 0);
  return true;
}

std::string ToolkitProbe::StatusText(int bar, int field) const {
  HWND control = Records().StatusField(bar, field);
  if (!control) return {};
  const LRESULT length = LOWORD(SendMessageW(control, SB_GETTEXTLENGTHW, WPARAM(field), 0));
  std::wstring text(std::size_t(length) + 1, L'\0');
  SendMessageW(control, SB_GETTEXTW, WPARAM(field), LPARAM(text.data()));
  return Narrow(text.c_str(), wcslen(text.c_str()));
}

bool ToolkitProbe::ImageExists(int number) const { return Records().images.count(number) != 0; }

}  // namespace toolkit
