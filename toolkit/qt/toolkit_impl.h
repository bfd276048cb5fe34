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

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/editor.h"
#include "toolkit/qt/qt_text.h"
#include "toolkit/requesters.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_core.h"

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

// A gadget's widget is owned by its window's widget tree; the record
// deletes it when the gadget goes (the editor component deletes its own).
struct Gadget : core::Gadget {
  ~Gadget() override {
    if (editor) {
      editor.reset();
    } else {
      delete widget.data();
    }
  }
  QPointer<QWidget> widget;  // null once Qt deleted it
};

// Deleting the frame deletes every Qt object of the window: its widgets,
// timers, shortcuts and menu bar.
struct Window : core::Window {
  ~Window() override { delete frame; }
  ToolkitWindow* frame = nullptr;
  QWidget* inner = nullptr;  // the inner area gadgets are placed in
  QMenuBar* menuBar = nullptr;
  QMenu* currentMenu = nullptr;  // where the next menu items go
  std::map<int, QTimer*> qtTimers;
  std::map<Key, QShortcut*> qtShortcuts;
};

struct StatusBar : core::StatusBar {
  QStatusBar* bar = nullptr;  // owned by the window's inner area
  std::vector<QLabel*> fields;
};

// The Qt side of a timed wait: a single-shot timer, and a read notifier for
// each watched input that wakes Qt's dispatcher when input comes. They are
// made at the first wait and kept for the next ones on the same inputs: an
// exchange waits once a byte, and making them afresh for every wait took a
// quarter of a paced dump's CPU time. A wait on other inputs makes new
// notifiers, as a closed descriptor's number can come back for another
// file. Nor are they set again for every wait, as each start, stop or
// switch of one costs a wake of the dispatcher by itself: the timer is
// started only when it would fire after the wait's end, and a firing
// before the end starts it for the rest; a notifier stays enabled after
// the wait it ended, for the next, and is switched off before any other
// kind of wait (and when it fires outside a timed wait all the same):
// input left unread between waits, or a line that hung up (which reads as
// input for ever), would otherwise wake every other loop of the program
// again and again.
class TimedWait {
 public:
  TimedWait();
  // Runs Qt's events until the time is up, a watched input has something
  // to read, or `done` gives true.
  void Run(int milliseconds, std::span<const os::InputToWatch> watched, const std::function<bool()>& done);
  bool Running() const { return running_; }
  // Before a wait of another kind: the notifiers watch nothing until the
  // next timed wait.
  void Quiet();

 private:
  using Clock = std::chrono::steady_clock;
  void Watch(std::span<const os::InputToWatch> watched);
  void TimeUp();

  QTimer timer_;
  Clock::time_point deadline_;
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

struct Toolkit::Impl : core::Core {
  using Gadget = detail::Gadget;
  using StatusBar = detail::StatusBar;
  using Window = detail::Window;

  std::unique_ptr<QApplication> application;
  // Made at the first timed wait (Qt is up by then), gone before Qt.
  std::optional<detail::TimedWait> timedWait;
  std::map<int, QPixmap> images;
  std::map<int, QPointer<QAction>> actions;  // of the menu items
  // Wakes every wait when the process is told to end (os/termination.h).
  std::unique_ptr<QSocketNotifier> terminationNotifier;

  Window* FindWindow(int number) const { return static_cast<Window*>(FindWindowRecord(number)); }
  Gadget* FindGadget(int number) const { return static_cast<Gadget*>(FindGadgetRecord(number)); }
  // A field of a status bar, or nullptr.
  QLabel* StatusField(int bar, int field) const {
    auto* record = static_cast<StatusBar*>(FindStatusBarRecord(bar));
    if (!record || field < 0 || field >= int(record->fields.size())) return nullptr;
    return record->fields[field];
  }

  // The gadget's widget when it is a W (a QWidget for any gadget), else
  // nullptr: every operation that applies to some kinds of gadget asks here.
  template <class W>
  W* Widget(int number) const {
    Gadget* gadget = FindGadget(number);
    return gadget ? qobject_cast<W*>(gadget->widget.data()) : nullptr;
  }
  // Buttons and check boxes; a picture button has no text to set or read.
  QAbstractButton* TextButton(int number) const {
    auto* button = Widget<QAbstractButton>(number);
    return qobject_cast<detail::PictureButton*>(button) ? nullptr : button;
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
    auto gadget = std::make_unique<Gadget>();
    gadget->widget = widget;
    return static_cast<Gadget&>(*Core::AddGadget(number, std::move(gadget)));
  }

  void ConnectClick(QAbstractButton* button, int number) {
    QObject::connect(button, &QAbstractButton::clicked, [this, number] {
      Post({EventKind::Gadget, number});
    });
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

  // ---- native calls
  bool IsEnabled(const core::Window& window) const override {
    return static_cast<const Window&>(window).frame->isEnabled();
  }
  void Show(core::Window& record) override {
    auto& window = static_cast<Window&>(record);
    window.frame->show();
    if (QGuiApplication::platformName() != "offscreen") window.frame->raise();
    window.frame->activateWindow();
  }
  void Activate(core::Window& owner) override { static_cast<Window&>(owner).frame->activateWindow(); }
  void ShowProgressValue(core::Gadget& gadget, int value) override {
    if (auto* bar = qobject_cast<QProgressBar*>(static_cast<Gadget&>(gadget).widget.data()))
      bar->setValue(value);
  }
  void DispatchNative() override {
    if (timedWait) timedWait->Quiet();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  void Block() override {
    if (timedWait) timedWait->Quiet();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  void Run(int milliseconds, std::span<const os::InputToWatch> watched,
           const std::function<bool()>& done) override;
  std::unique_ptr<Requesters> MakeRequesters() override { return MakeQtRequesters(); }
  void ForgetImages() override { images.clear(); }
};

}  // namespace toolkit
