// The toolkit's inner records over Win32, shared by its source files and
// its test probe: every window and control lives in a record keyed by its
// object number, and what the operator does (clicks, menu choices, the
// close box, shortcuts) becomes an event in one queue that the waits hand
// out. Geometry in the records is the application's; the screen's is
// scaled by the system's DPI.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/editor.h"
#include "toolkit/requesters.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_core.h"
#include "toolkit/win32/win32_api.h"
#include "toolkit/win32/win32_text.h"

namespace toolkit::detail {

// The class of every toolkit window.
inline constexpr wchar_t kWindowClass[] = L"ZarmekWindow";
// Control identifiers are gadget numbers moved clear of IDOK and IDCANCEL,
// which the dialog keys (Return, Escape) send to a window.
inline constexpr int kControlIdBase = 1000;
// SetTimer takes no identifier 0; timer n runs as n + 1.
inline constexpr UINT_PTR kTimerIdBase = 1;

enum class GadgetKind { Button, PictureButton, Label, CheckBox, ProgressBar, List, Editor };

// A gadget's control is a child of its window's frame; the record
// destroys it when the gadget goes (the editor component destroys its own).
struct Gadget : core::Gadget {
  ~Gadget() override {
    // Its tool tip goes first: the tip control keeps the control's handle.
    if (toolTips && handle && IsWindow(toolTips)) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = frame;
      tool.uId = reinterpret_cast<UINT_PTR>(handle);
      SendMessageW(toolTips, TTM_DELTOOLW, 0, LPARAM(&tool));
    }
    if (editor) {
      editor.reset();
    } else if (handle && IsWindow(handle)) {
      DestroyWindow(handle);
    }
  }
  GadgetKind kind = GadgetKind::Button;
  HWND handle = nullptr;    // null for a window-less editor
  HWND frame = nullptr;     // its window's, once it has a tool tip
  HWND toolTips = nullptr;  // the tip control that holds its tip
};

struct Window;

// What a window's record hands its messages to: its toolkit.
class MessageHandler {
 public:
  virtual LRESULT HandleMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~MessageHandler() = default;
};

// The record rides on its frame (GWLP_USERDATA), so that the window
// procedure finds it without a search; destroying the record destroys the
// frame with its controls, menu bar and tool tips.
struct Window : core::Window {
  ~Window() override {
    // From here on the frame's messages are no toolkit's.
    SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
    for (const auto& [timer, callback] : timers) ::KillTimer(frame, timer + kTimerIdBase);
    if (accelerators) DestroyAcceleratorTable(accelerators);
    DestroyWindow(frame);
  }
  MessageHandler* toolkit = nullptr;
  HWND frame = nullptr;
  HWND toolTips = nullptr;  // made with the first tool tip
  HMENU menuBar = nullptr;
  HMENU currentMenu = nullptr;    // where the next menu items go
  HACCEL accelerators = nullptr;  // the window's shortcuts as the system's table
  HWND lastFocus = nullptr;       // the control that had the keyboard when it was left
};

struct StatusBar : core::StatusBar {
  HWND handle = nullptr;
  std::vector<int> widths;
};

// Icons from ICO data held in memory (toolkit.cpp). The entry nearest the
// size asked for, or with width 0 the first entry at its own size; nullptr
// for data that is no icon.
HICON IconFromIco(const void* data, std::size_t size, int width, int height);

}  // namespace toolkit::detail

namespace toolkit {

struct Toolkit::Impl : core::Core, detail::MessageHandler {
  using Gadget = detail::Gadget;
  using GadgetKind = detail::GadgetKind;
  using StatusBar = detail::StatusBar;
  using Window = detail::Window;

  std::map<int, HICON> images;
  ATOM windowClass = 0;  // every toolkit window's
  HFONT font = nullptr;  // the system's message font, on every control
  bool ownFont = false;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  int dpi = 96;

  int Scale(int value) const { return MulDiv(value, dpi, 96); }
  int Unscale(int value) const { return MulDiv(value, 96, dpi); }

  Window* FindWindowRecord(int number) const { return static_cast<Window*>(Core::FindWindowRecord(number)); }
  Gadget* FindGadget(int number) const { return static_cast<Gadget*>(FindGadgetRecord(number)); }
  // The record of a toolkit window's frame, or nullptr for any other window.
  Window* RecordOf(HWND frame) const {
    if (!frame || GetClassLongPtrW(frame, GCW_ATOM) != windowClass) return nullptr;
    return reinterpret_cast<Window*>(GetWindowLongPtrW(frame, GWLP_USERDATA));
  }
  // The gadget of a control of the window, found by its control ID.
  Gadget* GadgetOf(const Window& window, HWND control, int controlId) const {
    Gadget* gadget = FindGadget(controlId - detail::kControlIdBase);
    return gadget && gadget->handle == control && gadget->window == window.number ? gadget : nullptr;
  }
  // The gadget's control when the gadget is of one of the kinds (of any
  // kind for an empty list) and its control still exists, else nullptr:
  // every operation that applies to some kinds of gadget asks here.
  HWND Control(int number, std::initializer_list<GadgetKind> kinds = {}) const {
    const Gadget* gadget = FindGadget(number);
    if (!gadget || !gadget->handle || !IsWindow(gadget->handle)) return nullptr;
    if (kinds.size() == 0) return gadget->handle;
    for (GadgetKind kind : kinds)
      if (gadget->kind == kind) return gadget->handle;
    return nullptr;
  }
  // A field of a status bar: its control, or nullptr.
  HWND StatusField(int bar, int field) const {
    auto* record = static_cast<StatusBar*>(FindStatusBarRecord(bar));
    if (!record || field < 0 || field >= int(record->widths.size()) || !IsWindow(record->handle))
      return nullptr;
    return record->handle;
  }

  // Makes a control in the current window, with the system's message font.
  HWND MakeControl(const wchar_t* className, const std::string& text, DWORD style, DWORD extendedStyle,
                   int number, int x, int y, int width, int height) {
    Window* window = FindWindowRecord(currentWindow);
    if (!window) return nullptr;
    HWND control =
        CreateWindowExW(extendedStyle, className, detail::Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                        Scale(x), Scale(y), Scale(width), Scale(height), window->frame,
                        reinterpret_cast<HMENU>(INT_PTR(detail::kControlIdBase + number)),
                        GetModuleHandleW(nullptr), nullptr);
    if (control && font) SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
    return control;
  }

  // Registers a new gadget in the current window, replacing any gadget that
  // held the number: the control is made by make(), after the old one went.
  template <class Make>
  Gadget* AddGadget(int number, GadgetKind kind, Make make) {
    if (!FindWindowRecord(currentWindow)) return nullptr;
    FreeGadget(number);
    HWND control = make();
    if (!control) return nullptr;
    auto gadget = std::make_unique<Gadget>();
    gadget->kind = kind;
    gadget->handle = control;
    return static_cast<Gadget*>(Core::AddGadget(number, std::move(gadget)));
  }

  // Gives the frame the size whose client area is the inner size (with the
  // menu bar above it, outside), and centres it on the screen's work area.
  void FitFrame(Window& window) {
    const int innerWidth = Scale(window.innerWidth);
    const int innerHeight = Scale(window.innerHeight);
    RECT rect{0, 0, innerWidth, innerHeight};
    const DWORD style = DWORD(GetWindowLongPtrW(window.frame, GWL_STYLE));
    const DWORD extendedStyle = DWORD(GetWindowLongPtrW(window.frame, GWL_EXSTYLE));
    AdjustWindowRectEx(&rect, style, window.menuBar != nullptr, extendedStyle);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    SetWindowPos(window.frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps to a second row takes more than one row's height.
    RECT client{};
    GetClientRect(window.frame, &client);
    if (client.right != innerWidth || client.bottom != innerHeight) {
      width += innerWidth - client.right;
      height += innerHeight - client.bottom;
      SetWindowPos(window.frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
      area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window.frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // One message as the system gives it: the window's shortcuts first, then
  // the keys that move between controls, then its window procedure.
  void Dispatch(MSG& message) {
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (Window* window = RecordOf(root)) {
      if (window->accelerators && TranslateAcceleratorW(root, window->accelerators, &message)) return;
      if (IsDialogMessageW(root, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // Puts the keyboard back on a control that lost it by being disabled,
  // unless the operator has put it elsewhere since.
  void GiveBackFocus(Window& window, HWND control) {
    if (!control || !IsWindow(control) || !IsChild(window.frame, control) || !IsWindowEnabled(control))
      return;
    if (!::IsWindowEnabled(window.frame)) return;
    HWND focus = GetFocus();
    if (focus && focus != window.frame && IsChild(window.frame, focus) && IsWindowEnabled(focus)) return;
    SetFocus(control);
  }

  // The window procedure of every toolkit window (toolkit.cpp).
  LRESULT HandleMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- native calls (toolkit.cpp)
  bool IsEnabled(const core::Window& window) const override;
  void Show(core::Window& window) override;
  void Activate(core::Window& owner) override;
  void ShowProgressValue(core::Gadget& gadget, int value) override;
  void DispatchNative() override;
  void Block() override;
  void Run(int milliseconds, std::span<const os::InputToWatch> watched,
           const std::function<bool()>& done) override;
  std::unique_ptr<Requesters> MakeRequesters() override { return MakeWin32Requesters(); }
  void ForgetImages() override {
    for (auto& [number, icon] : images) DestroyIcon(icon);
    images.clear();
  }
};

}  // namespace toolkit
