// The toolkit over Win32 and the common controls: events and waits,
// windows, timers, shortcuts, the menu bar, the status bar, requesters,
// images and the application icon. Gadgets are in toolkit_gadgets.cpp.
#include "toolkit/win32/toolkit_impl.h"

#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "os/termination.h"

namespace toolkit {

using detail::kTimerIdBase;
using detail::kWindowClass;
using detail::StatusBar;
using detail::Widen;
using detail::Window;

namespace {

// Every toolkit window's: its record rides on the frame, and the record
// knows its toolkit. A frame without one (being made or destroyed) is
// left to the system.
LRESULT CALLBACK WindowProcedure(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(frame, GWLP_USERDATA)))
    return window->toolkit->HandleMessage(*window, message, wParam, lParam);
  return DefWindowProcW(frame, message, wParam, lParam);
}

// A second toolkit in the process finds the class registered.
ATOM RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  if (ATOM atom = RegisterClassExW(&windowClass)) return atom;
  return ATOM(GetClassInfoExW(windowClass.hInstance, kWindowClass, &windowClass));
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
      case Key::AltF4: table.push_back({FALT | FVIRTKEY, VK_F4, WORD(menuEvent)}); break;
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
std::vector<IcoEntry> IcoEntries(const BYTE* data, std::size_t size, std::vector<BYTE>* resourceDirectory) {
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
    ResourceIconEntry resource{data[at],     data[at + 1], data[at + 2], data[at + 3],
                               word(at + 4), word(at + 6), entry.bytes,  WORD(i + 1)};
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
  INITCOMMONCONTROLSEX controls{
      sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  impl_->windowClass = RegisterWindowClass();
  impl_->font = MessageFont(&impl_->ownFont);
  impl_->dpi = SystemDpi();
  // A 1 ms wait lasts about 1 ms, not the system's default tick of 15.6 ms.
  timeBeginPeriod(1);
  core::MakeCurrent(this);
}

core::Core& Toolkit::TheCore() const { return *impl_; }

Toolkit::~Toolkit() {
  impl_->Shutdown();
  if (impl_->bigIcon) DestroyIcon(impl_->bigIcon);
  if (impl_->smallIcon) DestroyIcon(impl_->smallIcon);
  if (impl_->ownFont) DeleteObject(impl_->font);
  timeEndPeriod(1);
  core::ForgetCurrent(this);
}

// ---- the window procedure

LRESULT Toolkit::Impl::HandleMessage(Window& record, UINT message, WPARAM wParam, LPARAM lParam) {
  const int window = record.number;
  const HWND frame = record.frame;
  switch (message) {
    case WM_CLOSE:
      // The close box (and Alt+F4) asks; the application decides when a
      // window goes. A disabled window takes no close request.
      RequestClose(window);
      return 0;
    case WM_COMMAND: {
      const int code = HIWORD(wParam);
      if (HWND control = reinterpret_cast<HWND>(lParam)) {
        Gadget* gadget = GadgetOf(record, control, GetDlgCtrlID(control));
        if (!gadget) break;
        const int number = GetDlgCtrlID(control) - detail::kControlIdBase;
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
      // A menu item (code 0) or an accelerator (code 1) of this window.
      // Escape (the dialog keys' IDCANCEL) is an owned window's close box,
      // as in a dialog; Return's IDOK is no event.
      const int item = LOWORD(wParam);
      auto menuItem = menuItems.find(item);
      const bool isItem = code == 0 && menuItem != menuItems.end() && menuItem->second == window;
      const bool isShortcut =
          code == 1 && std::any_of(record.shortcuts.begin(), record.shortcuts.end(),
                                   [item](const auto& bound) { return bound.second == item; });
      if (isItem || isShortcut) {
        Post({EventKind::Menu, item});
      } else if (code == 0 && item == IDCANCEL && record.owner != kNoOwner) {
        RequestClose(window);
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      Gadget* gadget = GadgetOf(record, header->hwndFrom, int(header->idFrom));
      if (!gadget || gadget->kind != GadgetKind::Editor) break;
      const int number = int(header->idFrom) - detail::kControlIdBase;
      if (gadget->editorContext && gadget->editorContext->callback)
        return gadget->editorContext->callback(number, int(header->code));
      return 0;
    }
    case WM_ACTIVATE: {
      // As a dialog does: the keyboard goes back to the control that had it,
      // or to the first control that takes it.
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
      SendMessageW(frame, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
      return 0;
    }
    case WM_QUERYENDSESSION:
      // A log-off or shut-down: the program is told to end, as by SIGTERM,
      // and asks for the moment that ending in order takes (the running
      // exchange stops at its next turn, the port gets its line back, no
      // file is left half-written); it then ends by itself, and with it
      // gone the session goes on.
      os::NoteSessionEnd();
      return FALSE;
    case WM_ENDSESSION:
      if (wParam) os::NoteSessionEnd();
      return 0;
    case WM_TIMER:
      if (!record.timers.count(int(wParam - kTimerIdBase))) break;
      RunTimer(window, int(wParam - kTimerIdBase));
      return 0;
    default: break;
  }
  return DefWindowProcW(frame, message, wParam, lParam);
}

// ---- native calls

bool Toolkit::Impl::IsEnabled(const core::Window& window) const {
  return ::IsWindowEnabled(static_cast<const Window&>(window).frame);
}

void Toolkit::Impl::Show(core::Window& record) {
  const HWND frame = static_cast<Window&>(record).frame;
  ShowWindow(frame, SW_SHOW);
  SetForegroundWindow(frame);
  SetActiveWindow(frame);
  UpdateWindow(frame);
}

void Toolkit::Impl::Activate(core::Window& owner) {
  const HWND frame = static_cast<Window&>(owner).frame;
  if (IsWindowVisible(frame) && ::IsWindowEnabled(frame)) SetActiveWindow(frame);
}

void Toolkit::Impl::ShowProgressValue(core::Gadget& gadget, int value) {
  const HWND bar = static_cast<Gadget&>(gadget).handle;
  if (bar && IsWindow(bar)) SendMessageW(bar, PBM_SETPOS, WPARAM(value), 0);
}

// Until it is all done or it gave an event.
void Toolkit::Impl::DispatchNative() {
  MSG message;
  while (!HasEvents() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(int(message.wParam));  // for whoever runs the outer loop
      break;
    }
    Dispatch(message);
  }
}

void Toolkit::Impl::Block() {
  const os::InputToWatch termination = os::TerminationInput();
  HANDLE handle = reinterpret_cast<HANDLE>(termination.handle);
  MsgWaitForMultipleObjectsEx(termination.IsSet() ? 1 : 0, &handle, INFINITE, QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
}

void Toolkit::Impl::Run(int milliseconds, std::span<const os::InputToWatch> watched,
                        const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<HANDLE> handles;
  const os::InputToWatch termination = os::TerminationInput();
  if (termination.IsSet()) handles.push_back(reinterpret_cast<HANDLE>(termination.handle));
  for (const os::InputToWatch& input : watched)
    if (input.IsSet() && handles.size() < MAXIMUM_WAIT_OBJECTS - 1)
      handles.push_back(reinterpret_cast<HANDLE>(input.handle));
  const DWORD count = DWORD(handles.size());
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles.data(), DWORD(left.count()), QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0 + count) return;  // input, the time-out, or a failure
    DispatchPending();
    if (done()) return;
  }
}

// ---- windows

bool Toolkit::OpenWindow(int number, int innerWidth, int innerHeight, const std::string& title, int owner) {
  CloseWindow(number);
  auto record = std::make_unique<Window>();
  Window& window = *record;
  window.toolkit = impl_.get();
  window.innerWidth = innerWidth;
  window.innerHeight = innerHeight;
  window.owner = owner;
  const Window* ownerWindow = impl_->FindWindowRecord(owner);
  // Title bar, system menu and minimise box; neither resizable nor
  // maximisable. An owned window stays above its owner, as a dialog does.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  window.frame = CreateWindowExW(0, kWindowClass, Widen(title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, ownerWindow ? ownerWindow->frame : nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window.frame) return false;
  SetWindowLongPtrW(window.frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&window));
  if (impl_->bigIcon) SendMessageW(window.frame, WM_SETICON, ICON_BIG, LPARAM(impl_->bigIcon));
  if (impl_->smallIcon) SendMessageW(window.frame, WM_SETICON, ICON_SMALL, LPARAM(impl_->smallIcon));
  impl_->FitFrame(window);
  // Shown at the next wait, once its menu bar and gadgets are in.
  window.shownAtNextWait = true;
  impl_->AddWindow(number, std::move(record));
  return true;
}

void Toolkit::SetWindowTitle(int number, const std::string& title) {
  if (Window* window = impl_->FindWindowRecord(number)) SetWindowTextW(window->frame, Widen(title).c_str());
}

void Toolkit::EnableWindow(int number, bool enabled) {
  Window* window = impl_->FindWindowRecord(number);
  if (!window) return;
  // A disabled window loses the keyboard; the control that had it takes it
  // back when the window is active again.
  HWND focus = GetFocus();
  if (!enabled && focus && IsChild(window->frame, focus)) window->lastFocus = focus;
  ::EnableWindow(window->frame, enabled);
  if (enabled && GetActiveWindow() == window->frame) impl_->GiveBackFocus(*window, window->lastFocus);
}

void Toolkit::StartTimer(int window, int timer, int periodMilliseconds, std::function<void()> callback) {
  Window* record = impl_->FindWindowRecord(window);
  if (!record) return;
  // Its callback runs from WM_TIMER, which only a wait dispatches.
  if (!::SetTimer(record->frame, timer + kTimerIdBase, UINT(std::max(periodMilliseconds, 1)), nullptr))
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
    impl_->ForgetMenuItemsOf(window);
    DestroyMenu(old);
  }
  record->menuBar = bar;
  impl_->FitFrame(*record);
  impl_->currentMenuWindow = window;
  record->currentMenu = nullptr;
  return true;
}

void Toolkit::MenuTitle(const std::string& text) {
  Window* record = impl_->FindWindowRecord(impl_->currentMenuWindow);
  if (!record || !record->menuBar) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(record->menuBar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu), Widen(text).c_str());
  record->currentMenu = menu;
  DrawMenuBar(record->frame);
  impl_->FitFrame(*record);  // a bar too long for the width takes two rows
}

void Toolkit::MenuItem(int number, const std::string& text) {
  Window* record = impl_->FindWindowRecord(impl_->currentMenuWindow);
  if (!record || !record->currentMenu) return;
  if (!AppendMenuW(record->currentMenu, MF_STRING, UINT_PTR(number), Widen(text).c_str())) return;
  impl_->menuItems[number] = impl_->currentMenuWindow;
}

void Toolkit::MenuSeparator() {
  Window* record = impl_->FindWindowRecord(impl_->currentMenuWindow);
  if (record && record->currentMenu) AppendMenuW(record->currentMenu, MF_SEPARATOR, 0, nullptr);
}

bool Toolkit::CreateStatusBar(int number, int window) {
  Window* record = impl_->FindWindowRecord(window);
  if (!record) return false;
  if (auto* old = static_cast<StatusBar*>(impl_->FindStatusBarRecord(number))) {
    if (IsWindow(old->handle)) DestroyWindow(old->handle);
    impl_->statusBars.erase(number);
  }
  // At the bottom of the inner area, inside it, with no size grip: the
  // window is not resizable.
  HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, record->frame,
                             reinterpret_cast<HMENU>(INT_PTR(detail::kControlIdBase + number)),
                             GetModuleHandleW(nullptr), nullptr);
  if (!bar) return false;
  if (impl_->font) SendMessageW(bar, WM_SETFONT, WPARAM(impl_->font), FALSE);
  SendMessageW(bar, WM_SIZE, 0, 0);  // takes its place at the bottom
  auto statusBar = std::make_unique<StatusBar>();
  statusBar->window = window;
  statusBar->handle = bar;
  impl_->AddStatusBar(number, std::move(statusBar));
  return true;
}

void Toolkit::AddStatusField(int width) {
  auto* record = static_cast<StatusBar*>(impl_->FindStatusBarRecord(impl_->currentStatusBar));
  if (!record || !IsWindow(record->handle)) return;
  StatusBar& bar = *record;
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
  HICON large = detail::IconFromIco(icoData, size, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  HICON tiny =
      detail::IconFromIco(icoData, size, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  if (!large || !tiny) {
    if (large) DestroyIcon(large);
    if (tiny) DestroyIcon(tiny);
    return false;
  }
  for (auto& [number, record] : impl_->windows) {
    const HWND frame = static_cast<Window&>(*record).frame;
    SendMessageW(frame, WM_SETICON, ICON_BIG, LPARAM(large));
    SendMessageW(frame, WM_SETICON, ICON_SMALL, LPARAM(tiny));
  }
  if (impl_->bigIcon) DestroyIcon(impl_->bigIcon);
  if (impl_->smallIcon) DestroyIcon(impl_->smallIcon);
  impl_->bigIcon = large;
  impl_->smallIcon = tiny;
  return true;
}

}  // namespace toolkit
