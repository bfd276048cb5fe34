// The toolkit's inner records over Win32, shared by its source files and
// its test probe: every window and control lives in a record keyed by its
// object number, and what the operator does (clicks, menu choices, the
// close box, shortcuts) becomes an event in one queue that the waits hand
// out. Geometry in the records is the application's; the screen's is
// scaled by the system's DPI.
#pragma once

#include <deque>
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

struct EditorContext {
  int gadget = 0;
  EditorCallback callback;
};

struct Gadget {
  int window = 0;
  GadgetKind kind = GadgetKind::Button;
  HWND handle = nullptr;  // a child of its window's frame; null for a window-less editor
  int progressMinimum = 0;
  int progressMaximum = 0;
  std::optional<int> progressToShow;  // set, and handed to the control at the next wait
  std::unique_ptr<EditorContext> editorContext;
  std::unique_ptr<EditorWidget> editor;
};

struct Window {
  HWND frame = nullptr;     // owns every control of the window
  HWND toolTips = nullptr;  // made with the first tool tip
  HMENU menuBar = nullptr;
  HACCEL accelerators = nullptr;  // the window's shortcuts as the system's table
  HWND lastFocus = nullptr;       // the control that had the keyboard when it was left
  int innerWidth = 0;
  int innerHeight = 0;
  int owner = kNoOwner;
  bool shownAtNextWait = false;
  std::map<int, std::function<void()>> timers;  // by timer number
  std::map<Key, int> shortcuts;                 // key and its menu event
};

// An event with the window it came from, so that closing the window can
// take it back before any wait hands it out.
struct QueuedEvent {
  Event event;
  int window = kNoOwner;
};

struct StatusBar {
  int window = 0;
  HWND handle = nullptr;
  std::vector<int> widths;
};

// Icons from ICO data held in memory (toolkit.cpp). The entry nearest the
// size asked for, or with width 0 the first entry at its own size; nullptr
// for data that is no icon.
HICON IconFromIco(const void* data, std::size_t size, int width, int height);

}  // namespace toolkit::detail

namespace toolkit {

struct Toolkit::Impl {
  using Gadget = detail::Gadget;
  using GadgetKind = detail::GadgetKind;
  using QueuedEvent = detail::QueuedEvent;
  using StatusBar = detail::StatusBar;
  using Window = detail::Window;

  std::deque<QueuedEvent> queue;
  std::function<void()> idleHook;
  std::map<int, Window> windows;
  std::map<int, Gadget> gadgets;
  std::map<int, HICON> images;
  std::map<int, int> menuItems;  // item number and its window
  std::map<int, StatusBar> statusBars;
  int currentWindow = kNoOwner;
  int currentMenuWindow = kNoOwner;
  HMENU currentMenu = nullptr;
  int currentStatusBar = -1;
  std::unique_ptr<Requesters> requesters;
  std::unique_ptr<EditorFactory> editorFactory;
  HFONT font = nullptr;  // the system's message font, on every control
  bool ownFont = false;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  int dpi = 96;

  int Scale(int value) const { return MulDiv(value, dpi, 96); }
  int Unscale(int value) const { return MulDiv(value, 96, dpi); }

  Window* FindWindowRecord(int number) {
    auto it = windows.find(number);
    return it == windows.end() ? nullptr : &it->second;
  }
  const Window* FindWindowRecord(int number) const {
    auto it = windows.find(number);
    return it == windows.end() ? nullptr : &it->second;
  }
  Gadget* FindGadget(int number) {
    auto it = gadgets.find(number);
    return it == gadgets.end() ? nullptr : &it->second;
  }
  const Gadget* FindGadget(int number) const {
    auto it = gadgets.find(number);
    return it == gadgets.end() ? nullptr : &it->second;
  }
  // The number of the window whose frame this is, or kNoOwner.
  int WindowOf(HWND frame) const {
    if (!frame) return kNoOwner;
    for (const auto& [number, window] : windows)
      if (window.frame == frame) return number;
    return kNoOwner;
  }
  // The number of the gadget whose control this is, or -1.
  int GadgetOf(HWND control) const {
    if (!control) return -1;
    for (const auto& [number, gadget] : gadgets)
      if (gadget.handle == control) return number;
    return -1;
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
    auto it = statusBars.find(bar);
    if (it == statusBars.end() || field < 0 || field >= int(it->second.widths.size()) ||
        !IsWindow(it->second.handle))
      return nullptr;
    return it->second.handle;
  }

  void Post(Event event) { queue.push_back({event, SourceWindow(event)}); }

  Event Pop() {
    Event event = queue.front().event;
    queue.pop_front();
    return event;
  }

  // The window an event comes from as it happens: the window asked to
  // close, the gadget's window, the window of the menu item or shortcut;
  // none for an event whose source names nothing.
  int SourceWindow(const Event& event) const {
    switch (event.kind) {
      case EventKind::Close: return event.source;
      case EventKind::Gadget: {
        const Gadget* gadget = FindGadget(event.source);
        return gadget ? gadget->window : kNoOwner;
      }
      case EventKind::Menu: {
        auto item = menuItems.find(event.source);
        if (item != menuItems.end()) return item->second;
        for (const auto& [number, window] : windows)
          for (const auto& [key, menuEvent] : window.shortcuts)
            if (menuEvent == event.source) return number;
        return kNoOwner;
      }
      case EventKind::None: break;
    }
    return kNoOwner;
  }

  // A window that is gone takes its events with it: a second close request
  // for a dialog must not reach the main loop as the main window's.
  void DropEventsOf(int window) {
    std::erase_if(queue, [window](const QueuedEvent& queued) { return queued.window == window; });
  }

  // A progress bar repaints inside PBM_SETPOS, which inside an exchange
  // holds up the next byte: the value is kept in the record and handed to
  // the control at the next wait instead.
  void ShowProgress(int number) {
    HWND bar = Control(number, {GadgetKind::ProgressBar});
    if (!bar) return;
    Gadget& gadget = gadgets.at(number);
    if (!gadget.progressToShow) return;
    SendMessageW(bar, PBM_SETPOS, WPARAM(*gadget.progressToShow), 0);
    gadget.progressToShow.reset();
  }
  void ShowProgressBars() {
    for (auto& [number, gadget] : gadgets)
      if (gadget.progressToShow) ShowProgress(number);
  }

  void FreeGadget(int number) {
    auto it = gadgets.find(number);
    if (it == gadgets.end()) return;
    Gadget gadget = std::move(it->second);
    gadgets.erase(it);
    // Its tool tip goes first: the tip control keeps the control's handle.
    const Window* window = FindWindowRecord(gadget.window);
    if (window && window->toolTips && gadget.handle) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = window->frame;
      tool.uId = reinterpret_cast<UINT_PTR>(gadget.handle);
      SendMessageW(window->toolTips, TTM_DELTOOLW, 0, LPARAM(&tool));
    }
    if (gadget.editor) {
      gadget.editor.reset();  // the component's window goes with it
    } else if (gadget.handle && IsWindow(gadget.handle)) {
      DestroyWindow(gadget.handle);
    }
  }

  // Makes a control in the current window, with the system's message font.
  HWND MakeControl(const wchar_t* className, const std::string& text, DWORD style,
                   DWORD extendedStyle, int number, int x, int y, int width, int height) {
    Window* window = FindWindowRecord(currentWindow);
    if (!window) return nullptr;
    HWND control = CreateWindowExW(
        extendedStyle, className, detail::Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style,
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
    Gadget& gadget = gadgets[number];
    gadget.window = currentWindow;
    gadget.kind = kind;
    gadget.handle = control;
    return &gadget;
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
    SetWindowPos(window.frame, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps to a second row takes more than one row's height.
    RECT client{};
    GetClientRect(window.frame, &client);
    if (client.right != innerWidth || client.bottom != innerHeight) {
      width += innerWidth - client.right;
      height += innerHeight - client.bottom;
      SetWindowPos(window.frame, nullptr, 0, 0, width, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
      area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window.frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  Requesters& TheRequesters() {
    if (!requesters) requesters = MakeWin32Requesters();
    return *requesters;
  }

  void ShowNewWindows() {
    for (auto& [number, window] : windows) {
      if (!window.shownAtNextWait) continue;
      window.shownAtNextWait = false;
      ShowWindow(window.frame, SW_SHOW);
      SetForegroundWindow(window.frame);
      SetActiveWindow(window.frame);
      UpdateWindow(window.frame);
    }
  }

  // What changed since the last wait goes on the screen at this one.
  void BeginWait() {
    ShowNewWindows();
    ShowProgressBars();
  }

  // One message as the system gives it: the window's shortcuts first, then
  // the keys that move between controls, then its window procedure.
  void Dispatch(MSG& message) {
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (Window* window = FindWindowRecord(WindowOf(root))) {
      if (window->accelerators && TranslateAcceleratorW(root, window->accelerators, &message))
        return;
      if (IsDialogMessageW(root, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // Dispatches what the window system has pending, without waiting, until
  // it is all done or it gave an event.
  void DispatchPending() {
    ShowNewWindows();
    MSG message;
    while (queue.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(int(message.wParam));  // for whoever runs the outer loop
        break;
      }
      Dispatch(message);
    }
  }

  // The window procedure of every toolkit window (toolkit.cpp).
  LRESULT HandleMessage(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace toolkit
