// The toolkit over Qt Widgets: events and waits, windows, timers, shortcuts,
// the menu bar, the status bar, requesters and images. Gadgets are in
// toolkit_gadgets.cpp.
#include "toolkit/qt/toolkit_impl.h"

#include "os/termination.h"

namespace toolkit {

using detail::AddMenuBarKey;
using detail::ChoosePlatformForSession;
using detail::KeySequence;
using detail::LoadQtTranslations;
using detail::MakeTransientFor;
using detail::StatusBar;
using detail::ToolkitWindow;
using detail::Window;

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
  core::MakeCurrent(this);
}

core::Core& Toolkit::TheCore() const { return *impl_; }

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
  impl_->Shutdown();
  core::ForgetCurrent(this);
}

// ---- events

void Toolkit::Impl::Run(int milliseconds, std::span<const os::InputToWatch> watched,
                        const std::function<bool()>& done) {
  if (!timedWait) timedWait.emplace();
  // A wait inside a wait (a callback that waits) gets its own.
  std::optional<detail::TimedWait> inner;
  detail::TimedWait& wait = timedWait->Running() ? inner.emplace() : *timedWait;
  wait.Run(milliseconds, watched, done);
}

namespace detail {

TimedWait::TimedWait() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { TimeUp(); });
}

void TimedWait::TimeUp() {
  if (!running_) return;  // started by a wait that has ended since
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
  if (left.count() > 0)
    timer_.start(int(left.count()));  // started by an earlier wait, before this one's end
  else
    over_ = true;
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
    QSocketNotifier* raw = notifier.get();
    raw->setEnabled(false);
    QObject::connect(raw, &QSocketNotifier::activated, [this, raw] {
      if (running_)
        over_ = true;
      else
        raw->setEnabled(false);  // input no wait is watching for now
    });
  }
}

void TimedWait::Quiet() {
  for (auto& notifier : notifiers_)
    if (notifier->isEnabled()) notifier->setEnabled(false);
}

void TimedWait::Run(int milliseconds, std::span<const os::InputToWatch> watched,
                    const std::function<bool()>& done) {
  Watch(watched);
  running_ = true;
  over_ = false;
  deadline_ = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto& notifier : notifiers_)
    if (!notifier->isEnabled()) notifier->setEnabled(true);
  if (!timer_.isActive() || timer_.remainingTime() > milliseconds) timer_.start(milliseconds);
  // Posted deletions are not run by a nested processEvents: a window
  // closed since the last wait goes here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  while (!over_ && !done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  running_ = false;
}

}  // namespace detail

// ---- windows

bool Toolkit::OpenWindow(int number, int innerWidth, int innerHeight, const std::string& title, int owner) {
  auto record = std::make_unique<Window>();
  Window& window = *record;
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
  if (Window* ownerWindow = impl_->FindWindow(owner)) MakeTransientFor(window.frame, ownerWindow->frame);
  impl_->LayOut(window);
  // Shown at the next wait, once its menu bar and gadgets are in: a window
  // mapped before its menu bar would appear short and then grow.
  window.shownAtNextWait = true;
  impl_->AddWindow(number, std::move(record));
  return true;
}

void Toolkit::SetWindowTitle(int number, const std::string& title) {
  if (Window* window = impl_->FindWindow(number)) window->frame->setWindowTitle(ToQt(title));
}

void Toolkit::EnableWindow(int number, bool enabled) {
  if (Window* window = impl_->FindWindow(number)) window->frame->setEnabled(enabled);
}

void Toolkit::StartTimer(int window, int timer, int periodMilliseconds, std::function<void()> callback) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  KillTimer(window, timer);
  auto* qtTimer = new QTimer(record->frame);
  // Qt's default coarse timer may run a period 5 % late; ticks count seconds.
  qtTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(qtTimer, &QTimer::timeout, [this, window, timer] { impl_->RunTimer(window, timer); });
  qtTimer->start(periodMilliseconds);
  record->qtTimers[timer] = qtTimer;
  record->timers[timer] = std::move(callback);
}

void Toolkit::KillTimer(int window, int timer) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  auto it = record->qtTimers.find(timer);
  if (it == record->qtTimers.end()) return;
  delete it->second;
  record->qtTimers.erase(it);
  record->timers.erase(timer);
}

void Toolkit::AddShortcut(int window, Key key, int menuEvent) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  auto old = record->qtShortcuts.find(key);
  if (old != record->qtShortcuts.end()) {
    delete old->second;
    record->qtShortcuts.erase(old);
  }
  auto* shortcut = new QShortcut(KeySequence(key), record->frame);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, [this, menuEvent] {
    impl_->Post({EventKind::Menu, menuEvent});
  });
  record->qtShortcuts[key] = shortcut;
  record->shortcuts[key] = menuEvent;
}

void Toolkit::RemoveShortcuts(int window) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  for (auto& [key, shortcut] : record->qtShortcuts) delete shortcut;
  record->qtShortcuts.clear();
  record->shortcuts.clear();
}

// ---- menu bar and status bar

bool Toolkit::CreateMenu(int number, int window) {
  (void)number;  // the bar itself is never addressed again
  Window* record = impl_->FindWindow(window);
  if (!record) return false;
  delete record->menuBar;
  impl_->ForgetMenuItemsOf(window);
  record->menuBar = new QMenuBar(record->frame);
  record->menuBar->setNativeMenuBar(false);
  AddMenuBarKey(record->menuBar);
  record->menuBar->show();
  impl_->LayOut(*record);
  impl_->currentMenuWindow = window;
  record->currentMenu = nullptr;
  return true;
}

void Toolkit::MenuTitle(const std::string& text) {
  Window* record = impl_->FindWindow(impl_->currentMenuWindow);
  if (!record || !record->menuBar) return;
  record->currentMenu = record->menuBar->addMenu(ToQt(text));
  impl_->LayOut(*record);  // the bar's height is known once it has a title
}

void Toolkit::MenuItem(int number, const std::string& text) {
  Window* record = impl_->FindWindow(impl_->currentMenuWindow);
  if (!record || !record->currentMenu) return;
  QAction* action = record->currentMenu->addAction(ToQt(text));
  QObject::connect(action, &QAction::triggered, [this, number] { impl_->Post({EventKind::Menu, number}); });
  impl_->menuItems[number] = impl_->currentMenuWindow;
  impl_->actions[number] = action;
}

void Toolkit::MenuSeparator() {
  Window* record = impl_->FindWindow(impl_->currentMenuWindow);
  if (record && record->currentMenu) record->currentMenu->addSeparator();
}

bool Toolkit::CreateStatusBar(int number, int window) {
  Window* record = impl_->FindWindow(window);
  if (!record) return false;
  auto bar = std::make_unique<StatusBar>();
  bar->window = window;
  bar->bar = new QStatusBar(record->inner);
  bar->bar->setSizeGripEnabled(false);
  int height = bar->bar->sizeHint().height();
  bar->bar->setGeometry(0, record->innerHeight - height, record->innerWidth, height);
  bar->bar->show();
  impl_->AddStatusBar(number, std::move(bar));
  return true;
}

void Toolkit::AddStatusField(int width) {
  auto* bar = static_cast<StatusBar*>(impl_->FindStatusBarRecord(impl_->currentStatusBar));
  if (!bar) return;
  auto* field = new QLabel(bar->bar);
  field->setTextFormat(Qt::PlainText);
  field->setFixedWidth(width);
  bar->bar->addWidget(field);
  bar->fields.push_back(field);
}

void Toolkit::SetStatusText(int bar, int field, const std::string& text) {
  if (QLabel* label = impl_->StatusField(bar, field)) label->setText(ToQt(text));
}

// ---- images and the editor component

bool Toolkit::CreateImageFromMemory(int number, const void* data, std::size_t size) {
  QImage image;
  if (!image.loadFromData(static_cast<const uchar*>(data), qsizetype(size), "ICO")) return false;
  impl_->images[number] = QPixmap::fromImage(image);
  return true;
}

}  // namespace toolkit
