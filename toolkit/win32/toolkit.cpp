// The toolkit over Win32 and the common controls: events and waits,
// windows, timers, shortcuts, the menu bar, the status bar, requesters,
// images and the application icon. Gadgets are in toolkit_gadgets.cpp.
#include "toolkit/win32/toolkit_impl.h"

#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "toolkit/close_order.h"

namespace toolkit {

using detail::kTimerIdBase;
using detail::kWindowClass;
using detail::StatusBar;
using detail::Widen;
using detail::Window;

namespace {

Toolkit* g_current = nullptr;
// The records' window procedure, while a toolkit runs.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> g_handler;

LRESULT CALLBACK WindowProcedure(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_handler) return g_handler(frame, message, wParam, lParam);
  return DefWindowProcW(frame, message, wParam, lParam);
}

void RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // a second toolkit in the process finds it there
}

// The font the system shows messages in, as dialogs use it.
HFONT MessageFont(bool* own) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    if (HFONT font = CreateFontIndirectW(&metrics.lfMessageFont)) {
      *own = true;
      return font;
    }
  }
  *own = false;
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The window's shortcuts as the system's accelerator table.
void RebuildAccelerators(Window& window) {
  if (window.accelerators) DestroyAcceleratorTable(window.accelerators);
  window.accelerators = nullptr;
  std::vector<ACCEL> table;
  for (const auto& [key, menuEvent] : window.shortcuts) {
    switch (key) {
      case Key::AltF4:
        table.push_back({FALT | FVIRTKEY, VK_F4, WORD(menuEvent)});
        break;
    }
  }
  if (!table.empty()) window.accelerators = CreateAcceleratorTableW(table.data(), int(table.size()));
}

#pragma pack(push, 2)
// An icon directory as a resource holds it: the ICO file's entries with a
// 16-bit number where the file has the image's offset.
struct ResourceIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

struct IcoEntry {
  int width = 0;
  int height = 0;
  DWORD bytes = 0;
  DWORD offset = 0;
};

// The entries of ICO file data, or none when it is no icon file.
std::vector<IcoEntry> IcoEntries(const BYTE* data, std::size_t size,
                                 std::vector<BYTE>* resourceDirectory) {
  auto word = [data](std::size_t at) { return WORD(data[at] | data[at + 1] << 8); };
  auto dword = [&word](std::size_t at) { return DWORD(word(at) | DWORD(word(at + 2)) << 16); };
  if (size < 6 || word(0) != 0 || word(2) != 1) return {};
  const std::size_t count = word(4);
  if (count == 0 || size < 6 + 16 * count) return {};
  std::vector<IcoEntry> entries;
  resourceDirectory->assign(data, data + 6);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * i;
    IcoEntry entry;
    entry.width = data[at] ? data[at] : 256;
    entry.height = data[at + 1] ? data[at + 1] : 256;
    entry.bytes = dword(at + 8);
    entry.offset = dword(at + 12);
    if (entry.bytes == 0 || entry.offset > size || entry.bytes > size - entry.offset) return {};
    entries.push_back(entry);
    ResourceIconEntry resource{data[at], data[at + 1], data[at + 2], data[at + 3],
                               word(at + 4), word(at + 6), entry.bytes, WORD(i + 1)};
    const auto* bytes = reinterpret_cast<const BYTE*>(&resource);
    resourceDirectory->insert(resourceDirectory->end(), bytes, bytes + sizeof resource);
  }
  return entries;
}

}  // namespace

namespace detail {

HICON IconFromIco(const void* data, std::size_t size, int width, int height) {
  const auto* bytes = static_cast<const BYTE*>(data);
  std::vector<BYTE> directory;
  std::vector<IcoEntry> entries = IcoEntries(bytes, size, &directory);
  if (entries.empty()) return nullptr;
  std::size_t chosen = 0;
  if (width > 0) {
    const int id = LookupIconIdFromDirectoryEx(directory.data(), TRUE, width, height, LR_DEFAULTCOLOR);
    if (id < 1 || std::size_t(id) > entries.size()) return nullptr;
    chosen = std::size_t(id - 1);
  } else {
    width = entries[0].width;
    height = entries[0].height;
  }
  const IcoEntry& entry = entries[chosen];
  // The image bits are not changed, but the call takes them as writable.
  std::vector<BYTE> image(bytes + entry.offset, bytes + entry.offset + entry.bytes);
  return CreateIconFromResourceEx(image.data(), entry.bytes, TRUE, 0x00030000, width, height,
                                  LR_DEFAULTCOLOR);
}

}  // namespace detail

Toolkit::Toolkit() : impl_(std::make_unique<Impl>()) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClass();
  impl_->font = MessageFont(&impl_->ownFont);
  impl_->dpi = SystemDpi();
  // A 1 ms wait lasts about 1 ms, not the system's default tick of 15.6 ms.
  timeBeginPeriod(1);
  g_current = this;
  g_handler = [records = impl_.get()](HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    return records->HandleMessage(frame, message, wParam, lParam);
  };
}

Toolkit::~Toolkit() {
  CloseAll();
  impl_->editorFactory.reset();
  impl_->requesters.reset();
  if (impl_->bigIcon) DestroyIcon(impl_->bigIcon);
  if (impl_->smallIcon) DestroyIcon(impl_->smallIcon);
  if (impl_->ownFont) DeleteObject(impl_->font);
  timeEndPeriod(1);
  if (g_current == this) {
    g_current = nullptr;
    g_handler = nullptr;
  }
}

Toolkit& Ui() { return *g_current; }

// ---- the window procedure

LRESULT Toolkit::Impl::HandleMessage(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  const int window = WindowOf(frame);
  if (window == kNoOwner) return DefWindowProcW(frame, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE:
      // The close box (and Alt+F4) asks; the application decides when a
      // window goes. A disabled window takes no close request.
      if (IsWindowEnabled(frame)) Post({EventKind::Close, window});
      return 0;
    case WM_COMMAND: {
      const int code = HIWORD(wParam);
      if (HWND control = reinterpret_cast<HWND>(lParam)) {
        const int number = GadgetOf(control);
        Gadget* gadget = FindGadget(number);
        if (!gadget) break;
        switch (gadget->kind) {
          case GadgetKind::Button:
          case GadgetKind::PictureButton:
          case GadgetKind::CheckBox:
            if (code == BN_CLICKED) Post({EventKind::Gadget, number});
            break;
          case GadgetKind::List:
            if (code == LBN_SELCHANGE) Post({EventKind::Gadget, number});
            break;
          case GadgetKind::Editor:
            if (gadget->editorContext && gadget->editorContext->callback)
              gadget->editorContext->callback(number, code);
            break;
          case GadgetKind::Label:
          case GadgetKind::ProgressBar: break;
        }
        return 0;
      }
      // A menu item (code 0) or an accelerator (code 1) of this window;
      // anything else (the dialog keys' IDOK and IDCANCEL) is no event.
      const int item = LOWORD(wParam);
      auto menuItem = menuItems.find(item);
      const Window& record = windows.at(window);
      const bool isItem = code == 0 && menuItem != menuItems.end() && menuItem->second == window;
      const bool isShortcut =
          code == 1 && std::any_of(record.shortcuts.begin(), record.shortcuts.end(),
                                   [item](const auto& bound) { return bound.second == item; });
      if (isItem || isShortcut) Post({EventKind::Menu, item});
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      const int number = GadgetOf(header->hwndFrom);
      Gadget* gadget = FindGadget(number);
      if (!gadget || gadget->kind != GadgetKind::Editor) break;
      if (gadget->editorContext && gadget->editorContext->callback)
        return gadget->editorContext->callback(number, int(header->code));
      return 0;
    }
    case WM_ACTIVATE: {
      // As a dialog does: the keyboard goes back to the control that had it,
      // or to the first control that takes it.
      Window& record = windows.at(window);
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(frame, focus)) record.lastFocus = focus;
        return 0;
      }
      if (HIWORD(wParam)) return 0;  // minimised
      HWND target = record.lastFocus;
      if (!target || !IsWindow(target) || !IsChild(frame, target) || !IsWindowEnabled(target))
        target = GetNextDlgTabItem(frame, nullptr, FALSE);
      SetFocus(target && IsChild(frame, target) ? target : frame);
      return 0;
    }
    case WM_TIMER: {
      Window& record = windows.at(window);
      auto timer = record.timers.find(int(wParam - kTimerIdBase));
      if (timer == record.timers.end()) break;
      // The callback may kill its own timer.
      std::function<void()> callback = timer->second;
      if (callback) callback();
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(frame, message, wParam, lParam);
}

// ---- events

Event Toolkit::WaitEvent() {
  impl_->BeginWait();
  for (;;) {
    if (!impl_->queue.empty()) return impl_->Pop();
    impl_->DispatchPending();
    if (!impl_->queue.empty()) return impl_->Pop();
    if (impl_->idleHook) {
      impl_->idleHook();
      continue;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

Event Toolkit::WaitEvent(int milliseconds, std::span<const os::InputToWatch> watched) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  impl_->BeginWait();
  if (!impl_->queue.empty()) return impl_->Pop();
  impl_->DispatchPending();
  if (!impl_->queue.empty()) return impl_->Pop();
  std::vector<HANDLE> handles;
  for (const os::InputToWatch& input : watched)
    if (input.IsSet() && handles.size() < MAXIMUM_WAIT_OBJECTS - 1)
      handles.push_back(reinterpret_cast<HANDLE>(input.handle));
  const DWORD count = DWORD(handles.size());
  // Input already there ends the wait before it starts.
  if (count && WaitForMultipleObjects(count, handles.data(), FALSE, 0) < WAIT_OBJECT_0 + count)
    return {};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {};
    const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles.data(), DWORD(left.count()),
                                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0 + count) return {};  // input, the time-out, or a failure
    impl_->DispatchPending();
    if (!impl_->queue.empty()) return impl_->Pop();
  }
}

// ---- windows

bool Toolkit::OpenWindow(int number, int innerWidth, int innerHeight, const std::string& title,
                         int owner) {
  CloseWindow(number);
  Window window;
  window.innerWidth = innerWidth;
  window.innerHeight = innerHeight;
  window.owner = owner;
  const Window* ownerWindow = impl_->FindWindowRecord(owner);
  // Title bar, system menu and minimise box; neither resizable nor
  // maximisable. An owned window stays above its owner, as a dialog does.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  window.frame = CreateWindowExW(0, kWindowClass, Widen(title).c_str(), style, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 ownerWindow ? ownerWindow->frame : nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (!window.frame) return false;
  if (impl_->bigIcon) SendMessageW(window.frame, WM_SETICON, ICON_BIG, LPARAM(impl_->bigIcon));
  if (impl_->smallIcon) SendMessageW(window.frame, WM_SETICON, ICON_SMALL, LPARAM(impl_->smallIcon));
  impl_->FitFrame(window);
  // Shown at the next wait, once its menu bar and gadgets are in.
  window.shownAtNextWait = true;
  impl_->windows[number] = window;
  impl_->currentWindow = number;
  return true;
}

void Toolkit::CloseWindow(int number) {
  Window* window = impl_->FindWindowRecord(number);
  if (!window) return;
  std::vector<int> gadgets;
  for (auto& [gadgetNumber, gadget] : impl_->gadgets)
    if (gadget.window == number) gadgets.push_back(gadgetNumber);
  for (int gadget : gadgets) impl_->FreeGadget(gadget);
  for (auto it = impl_->menuItems.begin(); it != impl_->menuItems.end();)
    it = it->second == number ? impl_->menuItems.erase(it) : std::next(it);
  for (auto it = impl_->statusBars.begin(); it != impl_->statusBars.end();)
    it = it->second.window == number ? impl_->statusBars.erase(it) : std::next(it);
  if (impl_->currentMenuWindow == number) {
    impl_->currentMenu = nullptr;
    impl_->currentMenuWindow = kNoOwner;
  }
  const int owner = window->owner;
  const HWND frame = window->frame;
  for (const auto& [timer, callback] : window->timers) ::KillTimer(frame, timer + kTimerIdBase);
  if (window->accelerators) DestroyAcceleratorTable(window->accelerators);
  impl_->windows.erase(number);  // its messages from here on are no toolkit's
  DestroyWindow(frame);          // its controls, menu bar and tool tips go with it
  impl_->DropEventsOf(number);
  if (impl_->currentWindow == number) impl_->currentWindow = owner;
  if (Window* ownerWindow = impl_->FindWindowRecord(owner)) {
    if (IsWindowVisible(ownerWindow->frame) && IsWindowEnabled(ownerWindow->frame))
      SetActiveWindow(ownerWindow->frame);
  }
}

void Toolkit::SetWindowTitle(int number, const std::string& title) {
  if (Window* window = impl_->FindWindowRecord(number))
    SetWindowTextW(window->frame, Widen(title).c_str());
}

void Toolkit::EnableWindow(int number, bool enabled) {
  if (Window* window = impl_->FindWindowRecord(number)) ::EnableWindow(window->frame, enabled);
}

void Toolkit::StartTimer(int window, int timer, int periodMilliseconds,
                         std::function<void()> callback) {
  Window* record = impl_->FindWindowRecord(window);
  if (!record) return;
  // Its callback runs from WM_TIMER, which only a wait dispatches.
  if (!::SetTimer(record->frame, timer + kTimerIdBase, UINT(std::max(periodMilliseconds, 1)),
                  nullptr))
    return;
  record->timers[timer] = std::move(callback);
}

void Toolkit::KillTimer(int window, int timer) {
  Window* record = impl_->FindWindowRecord(window);
  if (!record || !record->timers.count(timer)) return;
  ::KillTimer(record->frame, timer + kTimerIdBase);
  record->timers.erase(timer);
  // A WM_TIMER already queued finds no timer and does nothing.
}

void Toolkit::AddShortcut(int window, Key key, int menuEvent) {
  Window* record = impl_->FindWindowRecord(window);
  if (!record) return;
  record->shortcuts[key] = menuEvent;
  RebuildAccelerators(*record);
}

void Toolkit::RemoveShortcuts(int window) {
  Window* record = impl_->FindWindowRecord(window);
  if (!record) return;
  record->shortcuts.clear();
  RebuildAccelerators(*record);
}

// ---- menu bar and status bar

bool Toolkit::CreateMenu(int number, int window) {
  (void)number;  // the bar itself is never addressed again
  Window* record = impl_->FindWindowRecord(window);
  if (!record) return false;
  HMENU bar = ::CreateMenu();
  if (!bar) return false;
  HMENU old = record->menuBar;
  if (!SetMenu(record->frame, bar)) {
    DestroyMenu(bar);
    return false;
  }
  if (old) {
    for (auto it = impl_->menuItems.begin(); it != impl_->menuItems.end();)
      it = it->second == window ? impl_->menuItems.erase(it) : std::next(it);
    DestroyMenu(old);
  }
  record->menuBar = bar;
  impl_->FitFrame(*record);
  impl_->currentMenuWindow = window;
  impl_->currentMenu = nullptr;
  return true;
}

void Toolkit::MenuTitle(const std::string& text) {
  Window* record = impl_->FindWindowRecord(impl_->currentMenuWindow);
  if (!record || !record->menuBar) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(record->menuBar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu),
              Widen(text).c_str());
  impl_->currentMenu = menu;
  DrawMenuBar(record->frame);
  impl_->FitFrame(*record);  // a bar too long for the width takes two rows
}

void Toolkit::MenuItem(int number, const std::string& text) {
  if (!impl_->currentMenu) return;
  if (!AppendMenuW(impl_->currentMenu, MF_STRING, UINT_PTR(number), Widen(text).c_str())) return;
  impl_->menuItems[number] = impl_->currentMenuWindow;
}

void Toolkit::MenuSeparator() {
  if (impl_->currentMenu) AppendMenuW(impl_->currentMenu, MF_SEPARATOR, 0, nullptr);
}

bool Toolkit::CreateStatusBar(int number, int window) {
  Window* record = impl_->FindWindowRecord(window);
  if (!record) return false;
  auto old = impl_->statusBars.find(number);
  if (old != impl_->statusBars.end()) {
    if (IsWindow(old->second.handle)) DestroyWindow(old->second.handle);
    impl_->statusBars.erase(old);
  }
  // At the bottom of the inner area, inside it, with no size grip: the
  // window is not resizable.
  HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                             record->frame,
                             reinterpret_cast<HMENU>(INT_PTR(detail::kControlIdBase + number)),
                             GetModuleHandleW(nullptr), nullptr);
  if (!bar) return false;
  if (impl_->font) SendMessageW(bar, WM_SETFONT, WPARAM(impl_->font), FALSE);
  SendMessageW(bar, WM_SIZE, 0, 0);  // takes its place at the bottom
  StatusBar statusBar;
  statusBar.window = window;
  statusBar.handle = bar;
  impl_->statusBars[number] = statusBar;
  impl_->currentStatusBar = number;
  return true;
}

void Toolkit::AddStatusField(int width) {
  auto it = impl_->statusBars.find(impl_->currentStatusBar);
  if (it == impl_->statusBars.end() || !IsWindow(it->second.handle)) return;
  StatusBar& bar = it->second;
  bar.widths.push_back(width);
  std::vector<int> rightEdges;
  int edge = 0;
  for (int fieldWidth : bar.widths) rightEdges.push_back(edge += impl_->Scale(fieldWidth));
  SendMessageW(bar.handle, SB_SETPARTS, WPARAM(rightEdges.size()), LPARAM(rightEdges.data()));
}

void Toolkit::SetStatusText(int bar, int field, const std::string& text) {
  if (HWND handle = impl_->StatusField(bar, field))
    SendMessageW(handle, SB_SETTEXTW, WPARAM(field), LPARAM(Widen(text).c_str()));
}

// ---- requesters

int Toolkit::MessageBox(const std::string& title, const std::string& text, unsigned flags) {
  impl_->ShowNewWindows();
  return impl_->TheRequesters().MessageBox(title, text, flags);
}

std::string Toolkit::OpenFileRequester(const std::string& title, const std::string& defaultName,
                                       const std::string& filter, int filterIndex) {
  impl_->ShowNewWindows();
  return impl_->TheRequesters().OpenFile(title, defaultName, filter, filterIndex);
}

std::string Toolkit::SaveFileRequester(const std::string& title, const std::string& defaultName,
                                       const std::string& filter, int filterIndex) {
  impl_->ShowNewWindows();
  return impl_->TheRequesters().SaveFile(title, defaultName, filter, filterIndex);
}

// ---- images and the editor component

bool Toolkit::CreateImageFromMemory(int number, const void* data, std::size_t size) {
  HICON icon = detail::IconFromIco(data, size, 0, 0);
  if (!icon) return false;
  auto old = impl_->images.find(number);
  if (old != impl_->images.end()) DestroyIcon(old->second);
  impl_->images[number] = icon;
  return true;
}

bool Toolkit::SetApplicationIcon(const void* icoData, std::size_t size) {
  HICON large = detail::IconFromIco(icoData, size, GetSystemMetrics(SM_CXICON),
                                  GetSystemMetrics(SM_CYICON));
  HICON tiny = detail::IconFromIco(icoData, size, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON));
  if (!large || !tiny) {
    if (large) DestroyIcon(large);
    if (tiny) DestroyIcon(tiny);
    return false;
  }
  for (auto& [number, window] : impl_->windows) {
    SendMessageW(window.frame, WM_SETICON, ICON_BIG, LPARAM(large));
    SendMessageW(window.frame, WM_SETICON, ICON_SMALL, LPARAM(tiny));
  }
  if (impl_->bigIcon) DestroyIcon(impl_->bigIcon);
  if (impl_->smallIcon) DestroyIcon(impl_->smallIcon);
  impl_->bigIcon = large;
  impl_->smallIcon = tiny;
  return true;
}

void Toolkit::SetEditorFactory(std::unique_ptr<EditorFactory> factory) {
  impl_->editorFactory = std::move(factory);
}

void Toolkit::CloseAll() {
  while (!impl_->windows.empty()) CloseWindow(NextWindowToClose(impl_->windows));
  for (auto& [number, icon] : impl_->images) DestroyIcon(icon);
  impl_->images.clear();
  impl_->queue.clear();
  impl_->currentWindow = kNoOwner;
}

}  // namespace toolkit
