// The toolkit's inner records, shared by its source files and its test
// probe: every Qt object lives in a record keyed by its object number, and
// the operator's actions become events in one queue that the waits hand
// out. A gadget is known by its widget's class, reached through the one
// typed lookup Impl::Widget.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/toolkit.h"
#include "toolkit/editor.h"
#include "toolkit/qt/qt_text.h"
#include "toolkit/requesters.h"

namespace toolkit::detail {

// A top-level window whose close box asks instead of closing: the
// application decides when a window goes.
class ToolkitWindow : public QWidget {
 public:
  std::function<void()> onCloseRequest;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (onCloseRequest) onCloseRequest();
  }
};

// A button that shows a picture and carries no text of its own.
class PictureButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;
};

struct EditorContext {
  int gadget = 0;
  EditorCallback callback;
};

struct Gadget {
  int window = 0;
  QPointer<QWidget> widget;  // owned by its window's widget tree; null once Qt deleted it
  int progressMinimum = 0;
  int progressMaximum = 0;
  std::optional<int> progressToShow;  // set, and handed to Qt at the next wait
  std::unique_ptr<EditorContext> editorContext;
  std::unique_ptr<EditorWidget> editor;
};

struct Window {
  ToolkitWindow* frame = nullptr;  // owns every Qt object of the window
  QWidget* inner = nullptr;        // the inner area gadgets are placed in
  QMenuBar* menuBar = nullptr;
  int innerWidth = 0;
  int innerHeight = 0;
  int owner = kNoOwner;
  bool shownAtNextWait = false;
  std::map<int, QTimer*> timers;
  std::map<Key, std::pair<QShortcut*, int>> shortcuts;
};

// An event with the window it came from, so that closing the window can
// take it back before any wait hands it out.
struct QueuedEvent {
  Event event;
  int window = kNoOwner;
};

struct StatusBar {
  int window = 0;
  QStatusBar* bar = nullptr;
  std::vector<QLabel*> fields;
};

// The Qt side of a timed wait: a single-shot timer, and a read notifier for
// each watched input that wakes Qt's dispatcher when input comes. They are
// made at the first wait and kept for the next ones on the same inputs: an
// exchange waits once or twice a byte, and making them afresh for every
// wait took a quarter of a paced dump's CPU time. A wait on other inputs
// makes new notifiers, as a closed descriptor's number can come back for
// another file. The notifiers are enabled only while a wait runs: input
// left unread between waits, or a line that hung up (which reads as input
// for ever), would otherwise wake every other loop of the program again
// and again.
class TimedWait {
 public:
  TimedWait();
  // Runs Qt's events until the time is up, a watched input has something
  // to read, or `done` gives true.
  void Run(int milliseconds, std::span<const os::InputToWatch> watched,
           const std::function<bool()>& done);
  bool Running() const { return running_; }

 private:
  void Watch(std::span<const os::InputToWatch> watched);

  QTimer timer_;
  std::vector<std::intptr_t> handles_;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
  bool over_ = false;
  bool running_ = false;
};

// Desktop fit (toolkit_desktop.cpp). Before Qt starts: the platform for
// the session; after: Qt's own texts in the user's language.
void ChoosePlatformForSession();
void LoadQtTranslations(QCoreApplication& application);
// Makes an owned window a dialog transient for its owner.
void MakeTransientFor(QWidget* frame, QWidget* owner);
// F10 activates the bar as a lone Alt does.
void AddMenuBarKey(QMenuBar* bar);

inline QKeySequence KeySequence(Key key) {
  switch (key) {
    case Key::AltF4: return QKeySequence(Qt::ALT | Qt::Key_F4);
  }
  return {};
}

}  // namespace toolkit::detail

namespace toolkit {

struct Toolkit::Impl {
  using Gadget = detail::Gadget;
  using QueuedEvent = detail::QueuedEvent;
  using StatusBar = detail::StatusBar;
  using Window = detail::Window;

  std::unique_ptr<QApplication> application;
  // Made at the first timed wait (Qt is up by then), gone before Qt.
  std::optional<detail::TimedWait> timedWait;
  std::deque<QueuedEvent> queue;
  std::function<void()> idleHook;
  std::map<int, Window> windows;
  std::map<int, Gadget> gadgets;
  std::map<int, QPixmap> images;
  std::map<int, std::pair<QAction*, int>> menuItems;  // action and its window
  std::map<int, StatusBar> statusBars;
  int currentWindow = kNoOwner;
  int currentMenuWindow = kNoOwner;
  QMenu* currentMenu = nullptr;
  int currentStatusBar = -1;
  std::unique_ptr<Requesters> requesters;
  std::unique_ptr<EditorFactory> editorFactory;
  // Wakes every wait when the process is told to end (os/termination.h).
  std::unique_ptr<QSocketNotifier> terminationNotifier;

  Window* FindWindow(int number) {
    auto it = windows.find(number);
    return it == windows.end() ? nullptr : &it->second;
  }
  Gadget* FindGadget(int number) {
    auto it = gadgets.find(number);
    return it == gadgets.end() ? nullptr : &it->second;
  }
  // A field of a status bar, or nullptr.
  QLabel* StatusField(int bar, int field) const {
    auto it = statusBars.find(bar);
    if (it == statusBars.end() || field < 0 || field >= int(it->second.fields.size()))
      return nullptr;
    return it->second.fields[field];
  }

  // The gadget's widget when it is a W (a QWidget for any gadget), else
  // nullptr: every operation that applies to some kinds of gadget asks here.
  template <class W>
  W* Widget(int number) const {
    auto it = gadgets.find(number);
    return it == gadgets.end() ? nullptr : qobject_cast<W*>(it->second.widget.data());
  }
  // Buttons and check boxes; a picture button has no text to set or read.
  QAbstractButton* TextButton(int number) const {
    auto* button = Widget<QAbstractButton>(number);
    return qobject_cast<detail::PictureButton*>(button) ? nullptr : button;
  }

  void Post(Event event) { queue.push_back({event, SourceWindow(event)}); }

  // What the window system's close box does: a close event for the window
  // (an enabled one; a disabled window takes no close request).
  void RequestClose(int number) {
    Window* window = FindWindow(number);
    if (window && window->frame->isEnabled()) Post({EventKind::Close, number});
  }

  Event Pop() {
    Event event = queue.front().event;
    queue.pop_front();
    return event;
  }

  // The window an event comes from as it happens: the window asked to close, the
  // gadget's window, the window of the menu item or shortcut; none for an
  // event whose source names nothing.
  int SourceWindow(const Event& event) const {
    switch (event.kind) {
      case EventKind::Close: return event.source;
      case EventKind::Gadget: {
        auto gadget = gadgets.find(event.source);
        return gadget == gadgets.end() ? kNoOwner : gadget->second.window;
      }
      case EventKind::Menu: {
        auto item = menuItems.find(event.source);
        if (item != menuItems.end()) return item->second.second;
        for (const auto& [number, window] : windows)
          for (const auto& [key, shortcut] : window.shortcuts)
            if (shortcut.second == event.source) return number;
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

  // Qt repaints a progress bar inside setValue whenever its value moves a
  // pixel, which inside an exchange holds up the next byte; the value is
  // kept in the record and handed to Qt at the next wait instead.
  void SetProgress(QProgressBar& bar, Gadget& gadget, int value) {
    if (value < bar.minimum() || value > bar.maximum()) return;  // as Qt ignores it
    gadget.progressToShow = value;
  }
  int Progress(const QProgressBar& bar, const Gadget& gadget) const {
    return gadget.progressToShow.value_or(bar.value());
  }
  void ShowProgress(int number) {
    auto* bar = Widget<QProgressBar>(number);
    if (!bar) return;
    Gadget& gadget = gadgets.at(number);
    if (!gadget.progressToShow) return;
    bar->setValue(*gadget.progressToShow);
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
    if (gadget.editor) {
      gadget.editor.reset();  // the component deletes its own window
    } else {
      delete gadget.widget.data();
    }
  }

  // Registers a new gadget in the current window, replacing any gadget that
  // held the number. Gives the inner area to build it in, or nullptr.
  QWidget* BeginGadget(int number) {
    Window* window = FindWindow(currentWindow);
    if (!window) return nullptr;
    FreeGadget(number);
    return window->inner;
  }

  Gadget& AddGadget(int number, QWidget* widget, int x, int y, int width, int height) {
    if (widget) {
      widget->setGeometry(x, y, width, height);
      widget->show();
    }
    Gadget& gadget = gadgets[number];
    gadget.window = currentWindow;
    gadget.widget = widget;
    return gadget;
  }

  void ConnectClick(QAbstractButton* button, int number) {
    QObject::connect(button, &QAbstractButton::clicked,
                     [this, number] { Post({EventKind::Gadget, number}); });
  }

  // Places the menu bar above the inner area, outside it, and the status
  // bar at the inner area's bottom, inside it.
  void LayOut(Window& window) {
    int menuHeight = window.menuBar ? window.menuBar->sizeHint().height() : 0;
    if (window.menuBar) window.menuBar->setGeometry(0, 0, window.innerWidth, menuHeight);
    window.inner->setGeometry(0, menuHeight, window.innerWidth, window.innerHeight);
    window.frame->setFixedSize(window.innerWidth, menuHeight + window.innerHeight);
    Centre(window.frame);
  }

  void Centre(QWidget* frame) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
  }

  Requesters& TheRequesters() {
    if (!requesters) requesters = MakeQtRequesters();
    return *requesters;
  }

  void ShowNewWindows() {
    for (auto& [number, window] : windows) {
      if (!window.shownAtNextWait) continue;
      window.shownAtNextWait = false;
      window.frame->show();
      if (QGuiApplication::platformName() != "offscreen") window.frame->raise();
      window.frame->activateWindow();
    }
  }

  // What changed since the last wait goes on the screen at this one.
  void BeginWait() {
    ShowNewWindows();
    ShowProgressBars();
  }

  // Dispatches what the window system has pending, without waiting.
  void DispatchPending() {
    ShowNewWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
};

}  // namespace toolkit
