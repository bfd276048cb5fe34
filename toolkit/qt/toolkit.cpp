// The toolkit over Qt Widgets: events and waits, windows, timers, shortcuts,
// the menu bar, the status bar, requesters and images. Gadgets are in
// toolkit_gadgets.cpp.
#include "toolkit/qt/toolkit_impl.h"

#include <poll.h>

#include "os/termination.h"
#include "toolkit/close_order.h"

namespace toolkit {

using detail::AddMenuBarKey;
using detail::ChoosePlatformForSession;
using detail::KeySequence;
using detail::LoadQtTranslations;
using detail::MakeTransientFor;
using detail::StatusBar;
using detail::ToolkitWindow;
using detail::Window;

namespace {
Toolkit* g_current = nullptr;

// Input already there ends a wait before Qt's timer and notifiers are set up.
bool HasInput(std::span<const os::InputToWatch> inputs) {
  std::vector<pollfd> ready;
  for (const os::InputToWatch& input : inputs)
    if (input.IsSet()) ready.push_back({static_cast<int>(input.handle), POLLIN, 0});
  return !ready.empty() && ::poll(ready.data(), ready.size(), 0) > 0;
}
}  // namespace

Toolkit::Toolkit() : impl_(std::make_unique<Impl>()) {
  if (!QApplication::instance()) {
    // The application reads no command line; Qt gets only the program name.
    static int argc = 1;
    static char name[] = "zarmek";
    static char* argv[] = {name, nullptr};
    ChoosePlatformForSession();
    impl_->application = std::make_unique<QApplication>(argc, argv);
    LoadQtTranslations(*impl_->application);
  }
  QApplication::setQuitOnLastWindowClosed(false);
  WatchForTermination();
  g_current = this;
}

// A signal that tells the process to end wakes the wait it falls into; a
// file dialog or a box then open is dismissed, so that its caller goes on
// and the loops above it end (WaitEvent gives them a close event).
void Toolkit::WatchForTermination() {
  const os::InputToWatch input = os::TerminationInput();
  if (!input.IsSet()) return;
  impl_->terminationNotifier =
      std::make_unique<QSocketNotifier>(static_cast<qintptr>(input.handle), QSocketNotifier::Read);
  QObject::connect(impl_->terminationNotifier.get(), &QSocketNotifier::activated, [this] {
    // The input stays readable: once is enough.
    impl_->terminationNotifier->setEnabled(false);
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
}

Toolkit::~Toolkit() {
  CloseAll();
  impl_->editorFactory.reset();
  impl_->requesters.reset();
  if (g_current == this) g_current = nullptr;
}

Toolkit& Ui() { return *g_current; }

// ---- events

Event Toolkit::WaitEvent() {
  impl_->BeginWait();
  for (;;) {
    if (os::PendingTermination()) return {EventKind::Close, kNoOwner};
    if (!impl_->queue.empty()) return impl_->Pop();
    impl_->DispatchPending();
    if (!impl_->queue.empty()) return impl_->Pop();
    if (impl_->idleHook) {
      impl_->idleHook();
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

Event Toolkit::WaitEvent(int milliseconds, std::span<const os::InputToWatch> watched) {
  impl_->BeginWait();
  if (!impl_->queue.empty()) return impl_->Pop();
  impl_->DispatchPending();
  if (!impl_->queue.empty()) return impl_->Pop();
  if (HasInput(watched) || os::PendingTermination()) return {};
  if (!impl_->timedWait) impl_->timedWait.emplace();
  // A wait inside a wait (a callback that waits) gets its own.
  std::optional<detail::TimedWait> inner;
  detail::TimedWait& wait = impl_->timedWait->Running() ? inner.emplace() : *impl_->timedWait;
  wait.Run(milliseconds, watched, [this] { return !impl_->queue.empty() || os::PendingTermination(); });
  if (impl_->queue.empty()) return {};
  return impl_->Pop();
}

namespace detail {

TimedWait::TimedWait() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { over_ = true; });
}

void TimedWait::Watch(std::span<const os::InputToWatch> watched) {
  std::vector<std::intptr_t> handles;
  for (const os::InputToWatch& input : watched)
    if (input.IsSet()) handles.push_back(input.handle);
  if (handles == handles_) return;
  notifiers_.clear();
  handles_ = std::move(handles);
  for (std::intptr_t handle : handles_) {
    auto& notifier = notifiers_.emplace_back(
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read));
    notifier->setEnabled(false);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { over_ = true; });
  }
}

void TimedWait::Run(int milliseconds, std::span<const os::InputToWatch> watched,
                    const std::function<bool()>& done) {
  Watch(watched);
  running_ = true;
  over_ = false;
  for (auto& notifier : notifiers_) notifier->setEnabled(true);
  timer_.start(milliseconds);
  while (!over_ && !done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  timer_.stop();
  for (auto& notifier : notifiers_) notifier->setEnabled(false);
  running_ = false;
}

}  // namespace detail

// ---- windows

bool Toolkit::OpenWindow(int number, int innerWidth, int innerHeight, const std::string& title,
                         int owner) {
  CloseWindow(number);
  Window window;
  window.frame = new ToolkitWindow;
  window.frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint);
  window.frame->setWindowTitle(ToQt(title));
  window.frame->onCloseRequest = [this, number] { impl_->RequestClose(number); };
  window.inner = new QWidget(window.frame);
  window.innerWidth = innerWidth;
  window.innerHeight = innerHeight;
  window.owner = owner;
  // An owned window stays above its owner, as a dialog does.
  if (Window* ownerWindow = impl_->FindWindow(owner))
    MakeTransientFor(window.frame, ownerWindow->frame);
  impl_->LayOut(window);
  // Shown at the next wait, once its menu bar and gadgets are in: a window
  // mapped before its menu bar would appear short and then grow.
  window.shownAtNextWait = true;
  impl_->windows[number] = window;
  impl_->currentWindow = number;
  return true;
}

void Toolkit::CloseWindow(int number) {
  Window* window = impl_->FindWindow(number);
  if (!window) return;
  std::vector<int> gadgets;
  for (auto& [gadgetNumber, gadget] : impl_->gadgets)
    if (gadget.window == number) gadgets.push_back(gadgetNumber);
  for (int gadget : gadgets) impl_->FreeGadget(gadget);
  for (auto it = impl_->menuItems.begin(); it != impl_->menuItems.end();)
    it = it->second.second == number ? impl_->menuItems.erase(it) : std::next(it);
  for (auto it = impl_->statusBars.begin(); it != impl_->statusBars.end();)
    it = it->second.window == number ? impl_->statusBars.erase(it) : std::next(it);
  if (impl_->currentMenuWindow == number) {
    impl_->currentMenu = nullptr;
    impl_->currentMenuWindow = kNoOwner;
  }
  int owner = window->owner;
  delete window->frame;  // its timers, shortcuts and widgets go with it
  impl_->windows.erase(number);
  impl_->DropEventsOf(number);
  if (impl_->currentWindow == number) impl_->currentWindow = owner;
  if (Window* ownerWindow = impl_->FindWindow(owner)) ownerWindow->frame->activateWindow();
}

void Toolkit::SetWindowTitle(int number, const std::string& title) {
  if (Window* window = impl_->FindWindow(number)) window->frame->setWindowTitle(ToQt(title));
}

void Toolkit::EnableWindow(int number, bool enabled) {
  if (Window* window = impl_->FindWindow(number)) window->frame->setEnabled(enabled);
}

void Toolkit::StartTimer(int window, int timer, int periodMilliseconds,
                         std::function<void()> callback) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  KillTimer(window, timer);
  auto* qtTimer = new QTimer(record->frame);
  // Qt's default coarse timer may run a period 5 % late; ticks count seconds.
  qtTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(qtTimer, &QTimer::timeout, [callback = std::move(callback)] { callback(); });
  qtTimer->start(periodMilliseconds);
  record->timers[timer] = qtTimer;
}

void Toolkit::KillTimer(int window, int timer) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  auto it = record->timers.find(timer);
  if (it == record->timers.end()) return;
  delete it->second;
  record->timers.erase(it);
}

void Toolkit::AddShortcut(int window, Key key, int menuEvent) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  auto old = record->shortcuts.find(key);
  if (old != record->shortcuts.end()) {
    delete old->second.first;
    record->shortcuts.erase(old);
  }
  auto* shortcut = new QShortcut(KeySequence(key), record->frame);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated,
                   [this, menuEvent] { impl_->Post({EventKind::Menu, menuEvent}); });
  record->shortcuts[key] = {shortcut, menuEvent};
}

void Toolkit::RemoveShortcuts(int window) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  for (auto& [key, shortcut] : record->shortcuts) delete shortcut.first;
  record->shortcuts.clear();
}

// ---- menu bar and status bar

bool Toolkit::CreateMenu(int number, int window) {
  (void)number;  // the bar itself is never addressed again
  Window* record = impl_->FindWindow(window);
  if (!record) return false;
  delete record->menuBar;
  record->menuBar = new QMenuBar(record->frame);
  record->menuBar->setNativeMenuBar(false);
  AddMenuBarKey(record->menuBar);
  record->menuBar->show();
  impl_->LayOut(*record);
  impl_->currentMenuWindow = window;
  impl_->currentMenu = nullptr;
  return true;
}

void Toolkit::MenuTitle(const std::string& text) {
  Window* record = impl_->FindWindow(impl_->currentMenuWindow);
  if (!record || !record->menuBar) return;
  impl_->currentMenu = record->menuBar->addMenu(ToQt(text));
  impl_->LayOut(*record);  // the bar's height is known once it has a title
}

void Toolkit::MenuItem(int number, const std::string& text) {
  if (!impl_->currentMenu) return;
  QAction* action = impl_->currentMenu->addAction(ToQt(text));
  QObject::connect(action, &QAction::triggered,
                   [this, number] { impl_->Post({EventKind::Menu, number}); });
  impl_->menuItems[number] = {action, impl_->currentMenuWindow};
}

void Toolkit::MenuSeparator() {
  if (impl_->currentMenu) impl_->currentMenu->addSeparator();
}

bool Toolkit::CreateStatusBar(int number, int window) {
  Window* record = impl_->FindWindow(window);
  if (!record) return false;
  impl_->statusBars.erase(number);
  StatusBar bar;
  bar.window = window;
  bar.bar = new QStatusBar(record->inner);
  bar.bar->setSizeGripEnabled(false);
  int height = bar.bar->sizeHint().height();
  bar.bar->setGeometry(0, record->innerHeight - height, record->innerWidth, height);
  bar.bar->show();
  impl_->statusBars[number] = bar;
  impl_->currentStatusBar = number;
  return true;
}

void Toolkit::AddStatusField(int width) {
  auto it = impl_->statusBars.find(impl_->currentStatusBar);
  if (it == impl_->statusBars.end()) return;
  auto* field = new QLabel(it->second.bar);
  field->setTextFormat(Qt::PlainText);
  field->setFixedWidth(width);
  it->second.bar->addWidget(field);
  it->second.fields.push_back(field);
}

void Toolkit::SetStatusText(int bar, int field, const std::string& text) {
  if (QLabel* label = impl_->StatusField(bar, field)) label->setText(ToQt(text));
}

// ---- requesters

int Toolkit::MessageBox(const std::string& title, const std::string& text, unsigned flags) {
  // A process on its way out asks nothing and is told nothing.
  if (os::PendingTermination()) return (flags & MbYesNo) ? IdNo : IdOk;
  impl_->ShowNewWindows();
  return impl_->TheRequesters().MessageBox(title, text, flags);
}

std::string Toolkit::OpenFileRequester(const std::string& title, const std::string& defaultName,
                                       const std::string& filter, int filterIndex) {
  if (os::PendingTermination()) return {};
  impl_->ShowNewWindows();
  return impl_->TheRequesters().OpenFile(title, defaultName, filter, filterIndex);
}

std::string Toolkit::SaveFileRequester(const std::string& title, const std::string& defaultName,
                                       const std::string& filter, int filterIndex) {
  if (os::PendingTermination()) return {};
  impl_->ShowNewWindows();
  return impl_->TheRequesters().SaveFile(title, defaultName, filter, filterIndex);
}

// ---- images and the editor component

bool Toolkit::CreateImageFromMemory(int number, const void* data, std::size_t size) {
  QImage image;
  if (!image.loadFromData(static_cast<const uchar*>(data), qsizetype(size), "ICO")) return false;
  impl_->images[number] = QPixmap::fromImage(image);
  return true;
}

void Toolkit::SetEditorFactory(std::unique_ptr<EditorFactory> factory) {
  impl_->editorFactory = std::move(factory);
}

void Toolkit::CloseAll() {
  while (!impl_->windows.empty()) CloseWindow(NextWindowToClose(impl_->windows));
  impl_->images.clear();
  impl_->queue.clear();
  impl_->currentWindow = kNoOwner;
}

}  // namespace toolkit
