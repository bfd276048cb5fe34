// The toolkit over Qt Widgets. Every Qt object lives in a record keyed by its
// object number; the operator's actions (clicks, menu choices, shortcuts,
// close requests) become events in one queue that the waits hand out.
#include "platform/toolkit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <map>
#include <vector>

#include "platform/editor.h"
#include "platform/requesters.h"

namespace platform {

namespace {

// What Ui() hands out. The newest toolkit takes the place, and a toolkit that goes clears it only
// if it is still the one named here.
Toolkit* g_current = nullptr;

// A top-level window whose close box asks instead of closing: the
// application decides when a window goes.
class ToolkitWindow : public QWidget {
 public:
  // Set by OpenWindow to RequestClose, so that the close box ends as a Close event in the queue.
  std::function<void()> onCloseRequest;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // An accepted close would hide the frame while its record stayed in the window table.
    event->ignore();
    if (onCloseRequest) onCloseRequest();
  }
};

enum class GadgetKind { Button, ImageButton, Label, CheckBox, ProgressBar, List, Editor };

// The editor component gets the raw address of this, so it has a heap object of its own: the
// address stays the same when the gadget record is moved.
struct EditorContext {
  int gadget = 0;
  EditorCallback callback;
};

struct Gadget {
  GadgetKind kind;
  int window = 0;
  QWidget* widget = nullptr;  // owned by its window's widget tree
  int progressMinimum = 0;
  int progressMaximum = 0;
  // Declared before the editor so that it is destroyed after it: members go in reverse order, and
  // a notification sent while the editor is taken down still finds its context.
  std::unique_ptr<EditorContext> editorContext;
  std::unique_ptr<EditorWidget> editor;
};

// A plain record of pointers that may be copied: destroying one frees nothing. CloseWindow deletes
// the frame, and Qt then deletes the frame's children.
struct Window {
  ToolkitWindow* frame = nullptr;  // owns every Qt object of the window
  QWidget* inner = nullptr;        // the inner area gadgets are placed in
  // Null until CreateMenu; LayOut then counts its height as 0.
  QMenuBar* menuBar = nullptr;
  int innerWidth = 0;
  int innerHeight = 0;
  int owner = kNoOwner;
  bool shownAtNextWait = false;
  std::map<int, QTimer*> timers;
  // The Qt shortcut and the number of the menu event it posts, by key.
  std::map<Key, std::pair<QShortcut*, int>> shortcuts;
};

// The bar and its labels belong to the window's widget tree; dropping this record deletes neither.
// A field's index is its place in the order of adding, from 0.
struct StatusBar {
  int window = 0;
  QStatusBar* bar = nullptr;
  std::vector<QLabel*> fields;
};

QKeySequence KeySequence(Key key) {
  switch (key) {
    case Key::AltF4: return QKeySequence(Qt::ALT | Qt::Key_F4);
  }
  return {};
}

// The length is passed along, so a zero byte inside the text does not cut it short.
QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// Each kind of object has its own map, so window 1, gadget 1 and image 1 can exist side by side.
// The "current" members hold the target of the next create call: OpenWindow, CreateMenu, MenuTitle
// and CreateStatusBar set them, and the calls that add gadgets, menu items or status fields read
// them.
struct Toolkit::Impl {
  std::unique_ptr<QApplication> application;
  std::deque<Event> queue;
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

  Window* FindWindow(int number) {
    auto it = windows.find(number);
    return it == windows.end() ? nullptr : &it->second;
  }
  Gadget* FindGadget(int number) {
    auto it = gadgets.find(number);
    return it == gadgets.end() ? nullptr : &it->second;
  }
  Gadget* FindGadget(int number, GadgetKind kind) {
    Gadget* gadget = FindGadget(number);
    return gadget && gadget->kind == kind ? gadget : nullptr;
  }

  // No lock guards the queue, so it is for the thread that runs the waits.
  void Post(Event event) { queue.push_back(event); }

  // Needs a queue that is not empty; both waits check this before the call.
  Event Pop() {
    Event event = queue.front();
    queue.pop_front();
    return event;
  }

  void FreeGadget(int number) {
    auto it = gadgets.find(number);
    if (it == gadgets.end()) return;
    // The record leaves the map before the widget is deleted, so that code run by the deletion
    // finds no gadget under this number instead of one half gone.
    Gadget gadget = std::move(it->second);
    gadgets.erase(it);
    if (gadget.editor) {
      gadget.editor.reset();  // the component deletes its own window
    } else {
      delete gadget.widget;
    }
  }

  // Registers a new gadget in the current window, replacing any gadget that
  // held the number. Gives the inner area to build it in, or nullptr.
  QWidget* BeginGadget(int number) {
    Window* window = FindWindow(currentWindow);
    if (!window) return nullptr;
    // Gadget numbers are shared by all windows, so this may take away a gadget of another window.
    FreeGadget(number);
    return window->inner;
  }

  Gadget& AddGadget(int number, GadgetKind kind, QWidget* widget, int x, int y, int width,
                    int height) {
    // Null for an editor, which its factory has already placed. Other widgets need the show(): a
    // child added to a window that is already visible stays hidden without it.
    if (widget) {
      widget->setGeometry(x, y, width, height);
      widget->show();
    }
    Gadget& gadget = gadgets[number];
    gadget.kind = kind;
    gadget.window = currentWindow;
    gadget.widget = widget;
    return gadget;
  }

  void ConnectClick(QAbstractButton* button, int number) {
    // The click is queued, not handled here, so the application may delete this very button when
    // it gets the event: Qt's own click handling has returned by then. setChecked() does not emit
    // clicked, so SetState on a check box posts nothing.
    QObject::connect(button, &QAbstractButton::clicked,
                     [this, number] { Post({EventKind::Gadget, number}); });
  }

  // Places the menu bar above the inner area, outside it, and the status
  // bar at the inner area's bottom, inside it.
  void LayOut(Window& window) {
    // The inner area keeps the size asked for and the frame grows by the menu bar. For an inner
    // area of 400 x 300 and a bar 22 high, the inner area starts at y = 22 and the frame is 400 x
    // 322.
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
    // On a free area of 1920 x 1080 at the origin, center() is (959, 539); a frame of 400 x 322
    // goes to (759, 378).
    frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
  }

  Requesters& TheRequesters() {
    // Made at the first use, so a set given to SetRequesters before that keeps Qt's from being
    // made. Setting null brings Qt's back at the next request.
    if (!requesters) requesters = MakeQtRequesters();
    return *requesters;
  }

  void ShowNewWindows() {
    for (auto& [number, window] : windows) {
      if (!window.shownAtNextWait) continue;
      // Cleared so that a window is raised and activated once; later waits leave the stacking
      // order and the focus to the operator.
      window.shownAtNextWait = false;
      window.frame->show();
      if (QGuiApplication::platformName() != "offscreen") window.frame->raise();
      window.frame->activateWindow();
    }
  }

  // Dispatches what the window system has pending, without waiting.
  void DispatchPending() {
    ShowNewWindows();
    // processEvents() without a running Qt event loop around it leaves objects given to
    // deleteLater() undeleted, so those events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
};

Toolkit::Toolkit() : impl_(std::make_unique<Impl>()) {
  // Qt allows one application object per process. An existing one is used and stays with its
  // owner; one made here goes with this toolkit.
  if (!QApplication::instance()) {
    // The application reads no command line; Qt gets only the program name.
    static int argc = 1;
    // QApplication refers to argc and argv for its whole life, so they are static and outlast the
    // constructor.
    static char name[] = "zarmek";
    static char* argv[] = {name, nullptr};
    impl_->application = std::make_unique<QApplication>(argc, argv);
  }
  // Otherwise Qt would ask to quit when the last window closes, for example between closing one
  // window and opening the next.
  QApplication::setQuitOnLastWindowClosed(false);
  g_current = this;
}

Toolkit::~Toolkit() {
  // The windows go first, and their editors with them, while the factory and the application
  // object still exist. Qt needs its widgets gone before the application, which falls with impl_
  // after this body.
  CloseAll();
  impl_->editorFactory.reset();
  impl_->requesters.reset();
  if (g_current == this) g_current = nullptr;
}

// Valid only while a toolkit exists; there is no check for null.
Toolkit& Ui() { return *g_current; }

// ---- events

Event Toolkit::WaitEvent() {
  impl_->ShowNewWindows();
  for (;;) {
    // Events queued earlier go out first, in the order they were posted, before anything new is
    // dispatched.
    if (!impl_->queue.empty()) return impl_->Pop();
    impl_->DispatchPending();
    if (!impl_->queue.empty()) return impl_->Pop();
    if (impl_->idleHook) {
      // With a hook set the loop does not sleep: it dispatches, runs the hook and starts over
      // until an event is queued. How much processor time this takes depends on how long the hook
      // itself takes.
      impl_->idleHook();
      continue;
    }
    // Sleeps until Qt has something to do. A repaint or a timer tick also ends the sleep without
    // queueing an event, hence the loop around it.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// Like the wait without a limit, but it does not run the idle hook. An event that is already
// queued, or that the first dispatch brings, is returned without starting the timer.
Event Toolkit::WaitEvent(int milliseconds) {
  impl_->ShowNewWindows();
  if (!impl_->queue.empty()) return impl_->Pop();
  impl_->DispatchPending();
  if (!impl_->queue.empty()) return impl_->Pop();
  bool expired = false;
  // This timer is what ends the sleep below when nothing else happens. With a limit of 50 ms and a
  // window timer of 20 ms, the loop wakes at 20 and 40, finds the queue empty and sleeps on until
  // the limit.
  QTimer waker;
  waker.setSingleShot(true);
  waker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&waker, &QTimer::timeout, [&expired] { expired = true; });
  waker.start(milliseconds);
  while (impl_->queue.empty() && !expired) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // A default Event means the time ran out. An event queued in the same pass as the time-out still
  // wins.
  if (impl_->queue.empty()) return {};
  return impl_->Pop();
}

void Toolkit::PostEvent(Event event) { impl_->Post(event); }

void Toolkit::SetIdleHook(std::function<void()> hook) { impl_->idleHook = std::move(hook); }

// ---- windows

bool Toolkit::OpenWindow(int number, int innerWidth, int innerHeight, const std::string& title,
                         int owner) {
  // An earlier window of this number goes first, with its gadgets and menu items; otherwise the
  // new record would overwrite the only pointer to its frame.
  CloseWindow(number);
  Window window;
  window.frame = new ToolkitWindow;
  // CustomizeWindowHint turns off the default title bar, so just the parts named here appear.
  // There is no maximize button, which suits the fixed size that LayOut sets.
  window.frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint);
  window.frame->setWindowTitle(ToQt(title));
  // Captures the number, not the record: the local record is copied into the table further down
  // and then goes out of scope.
  window.frame->onCloseRequest = [this, number] { RequestClose(number); };
  window.inner = new QWidget(window.frame);
  window.innerWidth = innerWidth;
  window.innerHeight = innerHeight;
  window.owner = owner;
  impl_->LayOut(window);
  if (Window* ownerWindow = impl_->FindWindow(owner)) {
    // An owned window stays above its owner, as a dialog does.
    window.frame->winId();
    // Called for its side effect: winId() makes the native window, and windowHandle() may be null
    // before that, as neither frame need have been shown yet.
    ownerWindow->frame->winId();
    if (window.frame->windowHandle() && ownerWindow->frame->windowHandle())
      window.frame->windowHandle()->setTransientParent(ownerWindow->frame->windowHandle());
  }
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
  // The numbers are collected first because FreeGadget erases from the map this loop walks.
  std::vector<int> gadgets;
  for (auto& [gadgetNumber, gadget] : impl_->gadgets)
    if (gadget.window == number) gadgets.push_back(gadgetNumber);
  // Must come before the frame is deleted: the frame takes its child widgets with it, and
  // FreeGadget would then delete them a second time.
  for (int gadget : gadgets) impl_->FreeGadget(gadget);
  // The actions die with the menu bar, so their entries must go too, or ChooseMenuItem would
  // trigger a deleted one.
  for (auto it = impl_->menuItems.begin(); it != impl_->menuItems.end();)
    it = it->second.second == number ? impl_->menuItems.erase(it) : std::next(it);
  for (auto it = impl_->statusBars.begin(); it != impl_->statusBars.end();)
    it = it->second.window == number ? impl_->statusBars.erase(it) : std::next(it);
  if (impl_->currentMenuWindow == number) {
    impl_->currentMenu = nullptr;
    impl_->currentMenuWindow = kNoOwner;
  }
  // Copied out because erasing the record below makes the window pointer invalid.
  int owner = window->owner;
  delete window->frame;  // its timers, shortcuts and widgets go with it
  impl_->windows.erase(number);
  // When window 2, owned by window 1, closes while current, new gadgets go to window 1 again.
  // Without an open owner no window is current, and the create calls give false until the next
  // OpenWindow.
  if (impl_->currentWindow == number) impl_->currentWindow = owner;
  if (Window* ownerWindow = impl_->FindWindow(owner)) ownerWindow->frame->activateWindow();
}

bool Toolkit::IsWindowOpen(int number) const { return impl_->windows.count(number) != 0; }

void Toolkit::SetWindowTitle(int number, const std::string& title) {
  if (Window* window = impl_->FindWindow(number)) window->frame->setWindowTitle(ToQt(title));
}

std::string Toolkit::WindowTitle(int number) const {
  Window* window = impl_->FindWindow(number);
  return window ? FromQt(window->frame->windowTitle()) : std::string();
}

void Toolkit::EnableWindow(int number, bool enabled) {
  if (Window* window = impl_->FindWindow(number)) window->frame->setEnabled(enabled);
}

bool Toolkit::IsWindowEnabled(int number) const {
  Window* window = impl_->FindWindow(number);
  return window && window->frame->isEnabled();
}

void Toolkit::RequestClose(int number) {
  Window* window = impl_->FindWindow(number);
  // A disabled window, such as one waiting behind a dialog, posts nothing. The window stays open
  // either way; it goes when the application calls CloseWindow.
  if (window && window->frame->isEnabled()) impl_->Post({EventKind::Close, number});
}

void Toolkit::StartTimer(int window, int timer, int periodMilliseconds,
                         std::function<void()> callback) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  // Starting a timer that already runs replaces its callback and begins a full new period.
  KillTimer(window, timer);
  auto* qtTimer = new QTimer(record->frame);
  // Qt's default coarse timer may run a period 5 % late; ticks count seconds.
  qtTimer->setTimerType(Qt::PreciseTimer);
  // The callback runs straight from Qt's dispatch, inside a wait, and not through the queue. A
  // tick therefore does not end the wait unless the callback posts an event.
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

bool Toolkit::IsTimerRunning(int window, int timer) const {
  Window* record = impl_->FindWindow(window);
  return record && record->timers.count(timer) != 0;
}

void Toolkit::AddShortcut(int window, Key key, int menuEvent) {
  Window* record = impl_->FindWindow(window);
  if (!record) return;
  // Two shortcuts with one key in the same window would be ambiguous to Qt, which then activates
  // neither, so the old one is deleted first.
  auto old = record->shortcuts.find(key);
  if (old != record->shortcuts.end()) {
    delete old->second.first;
    record->shortcuts.erase(old);
  }
  auto* shortcut = new QShortcut(KeySequence(key), record->frame);
  // The key acts while this window is the active one, so another window can give the same key a
  // different event.
  shortcut->setContext(Qt::WindowShortcut);
  // Posts the same kind of event as a menu item, so a shortcut and an item with the same number
  // look alike to the application.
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

int Toolkit::ShortcutEvent(int window, Key key) const {
  Window* record = impl_->FindWindow(window);
  if (!record) return 0;
  auto it = record->shortcuts.find(key);
  // 0 stands for no shortcut, as it does for an unknown window.
  return it == record->shortcuts.end() ? 0 : it->second.second;
}

// ---- gadgets

bool Toolkit::CreateButton(int number, int x, int y, int width, int height,
                           const std::string& text) {
  // BeginGadget comes before the widget is made: it clears the number and gives the parent. Null
  // means that no window is current, and then nothing has been changed.
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* button = new QPushButton(ToQt(text), parent);
  impl_->ConnectClick(button, number);
  impl_->AddGadget(number, GadgetKind::Button, button, x, y, width, height);
  return true;
}

bool Toolkit::CreateImageButton(int number, int x, int y, int width, int height, int image) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* button = new QPushButton(parent);
  auto picture = impl_->images.find(image);
  // An unknown image number still makes a button, just without a picture. The icon size is set to
  // the picture's own, as Qt would otherwise shrink a larger one to its default size. The icon
  // holds its own copy, so replacing the image later leaves this button as it is.
  if (picture != impl_->images.end()) {
    button->setIcon(QIcon(picture->second));
    button->setIconSize(picture->second.size());
  }
  impl_->ConnectClick(button, number);
  impl_->AddGadget(number, GadgetKind::ImageButton, button, x, y, width, height);
  return true;
}

bool Toolkit::CreateLabel(int number, int x, int y, int width, int height,
                          const std::string& text) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* label = new QLabel(ToQt(text), parent);
  // By default a label guesses the format, and text that looks like HTML would be shown as markup.
  label->setTextFormat(Qt::PlainText);
  impl_->AddGadget(number, GadgetKind::Label, label, x, y, width, height);
  return true;
}

bool Toolkit::CreateCheckBox(int number, int x, int y, int width, int height,
                             const std::string& text) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* box = new QCheckBox(ToQt(text), parent);
  impl_->ConnectClick(box, number);
  impl_->AddGadget(number, GadgetKind::CheckBox, box, x, y, width, height);
  return true;
}

bool Toolkit::CreateProgressBar(int number, int x, int y, int width, int height, int minimum,
                                int maximum) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  Gadget& gadget = impl_->AddGadget(number, GadgetKind::ProgressBar, bar, x, y, width, height);
  // The order matters: SetAttribute reads the minimum to set the range, and the value can be set
  // only once the range holds it.
  gadget.progressMinimum = minimum;
  SetAttribute(number, kAttributeProgressMaximum, maximum);
  bar->setValue(minimum);
  return true;
}

bool Toolkit::CreateList(int number, int x, int y, int width, int height, int style) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  constexpr int kClickToggles = 8;
  auto* list = new QListWidget(parent);
  // Only bit 8 of the style counts. Styles 8 and 9 let a click toggle one row and keep the others
  // selected; 0 and 1 keep a single row selected.
  list->setSelectionMode(style & kClickToggles ? QAbstractItemView::MultiSelection
                                               : QAbstractItemView::SingleSelection);
  // Posted for a mouse click on a row; moving the selection with the keys posts nothing.
  QObject::connect(list, &QListWidget::itemClicked,
                   [this, number] { impl_->Post({EventKind::Gadget, number}); });
  impl_->AddGadget(number, GadgetKind::List, list, x, y, width, height);
  return true;
}

bool Toolkit::CreateEditor(int number, int x, int y, int width, int height,
                           EditorCallback callback) {
  QWidget* parent = impl_->BeginGadget(number);
  // Without a factory the call fails, but a gadget that held the number is gone already, as
  // BeginGadget has freed it.
  if (!parent || !impl_->editorFactory) return false;
  auto context = std::make_unique<EditorContext>();
  context->gadget = number;
  context->callback = std::move(callback);
  // Captures nothing, so it converts to the plain function pointer the component takes; its state
  // comes back through the raw pointer. The callback runs at once, inside the component's
  // notification, and not through the queue.
  auto notify = [](void* raw, int code) {
    auto* editorContext = static_cast<EditorContext*>(raw);
    if (editorContext->callback) editorContext->callback(editorContext->gadget, code);
  };
  auto editor = impl_->editorFactory->Create(parent, x, y, width, height, notify, context.get());
  if (!editor) return false;
  auto* window = static_cast<QWidget*>(editor->Window());
  // The widget is passed as null so that AddGadget neither places nor shows it; the factory got
  // the position and size. It is filled in afterwards so that enabling, tool tips and geometry
  // work as for other gadgets.
  Gadget& gadget = impl_->AddGadget(number, GadgetKind::Editor, nullptr, x, y, width, height);
  gadget.widget = window;
  gadget.editorContext = std::move(context);
  // From here the record owns both parts, and FreeGadget releases the editor through its component
  // instead of deleting the widget.
  gadget.editor = std::move(editor);
  return true;
}

void Toolkit::AddItem(int list, int position, const std::string& text) {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  if (!gadget) return;
  auto* widget = static_cast<QListWidget*>(gadget->widget);
  // A position outside the list appends: with 3 rows, both -1 and 9 become 3.
  if (position < 0 || position > widget->count()) position = widget->count();
  widget->insertItem(position, ToQt(text));
}

void Toolkit::SetItemText(int list, int position, const std::string& text) {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  if (!gadget) return;
  // item() gives null for a position outside the rows, and the call then does nothing.
  if (QListWidgetItem* item = static_cast<QListWidget*>(gadget->widget)->item(position))
    item->setText(ToQt(text));
}

void Toolkit::ClearItems(int list) {
  if (Gadget* gadget = impl_->FindGadget(list, GadgetKind::List))
    static_cast<QListWidget*>(gadget->widget)->clear();
}

int Toolkit::CountItems(int list) const {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  return gadget ? static_cast<QListWidget*>(gadget->widget)->count() : 0;
}

std::string Toolkit::ItemText(int list, int position) const {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  if (!gadget) return {};
  QListWidgetItem* item = static_cast<QListWidget*>(gadget->widget)->item(position);
  return item ? FromQt(item->text()) : std::string();
}

void Toolkit::SetText(int number, const std::string& text) {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget) return;
  switch (gadget->kind) {
    case GadgetKind::Button:
    case GadgetKind::CheckBox:
      static_cast<QAbstractButton*>(gadget->widget)->setText(ToQt(text));
      break;
    case GadgetKind::Label: static_cast<QLabel*>(gadget->widget)->setText(ToQt(text)); break;
    // Kinds without a caption ignore the call, and Text gives an empty string for them.
    default: break;
  }
}

std::string Toolkit::Text(int number) const {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget) return {};
  switch (gadget->kind) {
    case GadgetKind::Button:
    case GadgetKind::CheckBox:
      return FromQt(static_cast<QAbstractButton*>(gadget->widget)->text());
    case GadgetKind::Label: return FromQt(static_cast<QLabel*>(gadget->widget)->text());
    default: return {};
  }
}

void Toolkit::SetState(int number, int state) {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget) return;
  if (gadget->kind == GadgetKind::CheckBox) {
    static_cast<QCheckBox*>(gadget->widget)->setChecked(state != 0);
  } else if (gadget->kind == GadgetKind::ProgressBar) {
    // Qt ignores a value outside the bar's range and keeps the old one, so a new maximum must be
    // set before a value that needs it.
    static_cast<QProgressBar*>(gadget->widget)->setValue(state);
  }
}

int Toolkit::State(int number) const {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget) return 0;
  if (gadget->kind == GadgetKind::CheckBox)
    return static_cast<QCheckBox*>(gadget->widget)->isChecked() ? 1 : 0;
  if (gadget->kind == GadgetKind::ProgressBar)
    return static_cast<QProgressBar*>(gadget->widget)->value();
  return 0;
}

void Toolkit::SetAttribute(int number, int attribute, int value) {
  Gadget* gadget = impl_->FindGadget(number, GadgetKind::ProgressBar);
  if (!gadget || attribute != kAttributeProgressMaximum) return;
  // Kept as asked, apart from the range the bar shows: with minimum 0 and maximum 0 the bar runs
  // from 0 to 1, while Attribute still gives 0.
  gadget->progressMaximum = value;
  // An empty range would turn Qt's bar into a busy animation; an empty
  // range shows as an empty bar instead.
  int shownMaximum = value > gadget->progressMinimum ? value : gadget->progressMinimum + 1;
  static_cast<QProgressBar*>(gadget->widget)->setRange(gadget->progressMinimum, shownMaximum);
}

int Toolkit::Attribute(int number, int attribute) const {
  Gadget* gadget = impl_->FindGadget(number, GadgetKind::ProgressBar);
  if (!gadget || attribute != kAttributeProgressMaximum) return 0;
  return gadget->progressMaximum;
}

void Toolkit::DisableGadget(int number, bool disabled) {
  Gadget* gadget = impl_->FindGadget(number);
  if (gadget && gadget->widget) gadget->widget->setEnabled(!disabled);
}

bool Toolkit::IsGadgetDisabled(int number) const {
  Gadget* gadget = impl_->FindGadget(number);
  // Qt's isEnabled() takes the parents into account, so a gadget in a disabled window counts as
  // disabled too.
  return gadget && gadget->widget && !gadget->widget->isEnabled();
}

bool Toolkit::GadgetExists(int number) const { return impl_->gadgets.count(number) != 0; }

void Toolkit::SetToolTip(int number, const std::string& text) {
  Gadget* gadget = impl_->FindGadget(number);
  if (gadget && gadget->widget) gadget->widget->setToolTip(ToQt(text));
}

std::string Toolkit::ToolTip(int number) const {
  Gadget* gadget = impl_->FindGadget(number);
  return gadget && gadget->widget ? FromQt(gadget->widget->toolTip()) : std::string();
}

bool Toolkit::GadgetGeometry(int number, int geometry[4]) const {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget || !gadget->widget) return false;
  // Relative to the inner area, as in the create calls, so the menu bar's height is not part of y.
  QRect rect = gadget->widget->geometry();
  geometry[0] = rect.x();
  geometry[1] = rect.y();
  geometry[2] = rect.width();
  geometry[3] = rect.height();
  return true;
}

bool Toolkit::Click(int number) {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget || !gadget->widget) return false;
  // Gives null for a widget that is no button, such as a label or a list, and the call then
  // returns false.
  auto* button = qobject_cast<QAbstractButton*>(gadget->widget);
  // Refuses what the operator could not click either, including a button whose window is disabled.
  if (!button || !button->isEnabled() || !button->window()->isEnabled()) return false;
  // Takes the same path as a real click: a check box changes its state, and the event is in the
  // queue on return, to be handled at the next wait.
  button->click();
  return true;
}

std::intptr_t Toolkit::Send(int number, unsigned message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  Gadget* gadget = impl_->FindGadget(number, GadgetKind::Editor);
  // 0 may mean that there is no such editor, or be the component's own answer.
  if (!gadget) return 0;
  return gadget->editor->Send(message, wParam, lParam);
}

// ---- menu bar and status bar

bool Toolkit::CreateMenu(int number, int window) {
  (void)number;  // the bar itself is never addressed again
  Window* record = impl_->FindWindow(window);
  if (!record) return false;
  delete record->menuBar;
  record->menuBar = new QMenuBar(record->frame);
  // Where the desktop offers a global menu bar, Qt would move the menus there; LayOut counts on a
  // bar inside the frame.
  record->menuBar->setNativeMenuBar(false);
  record->menuBar->show();
  impl_->LayOut(*record);
  impl_->currentMenuWindow = window;
  // Items and separators need a MenuTitle first; until then they are dropped.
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
  // The window is kept with the action so that ChooseMenuItem can refuse an item whose window is
  // disabled.
  impl_->menuItems[number] = {action, impl_->currentMenuWindow};
}

void Toolkit::MenuSeparator() {
  if (impl_->currentMenu) impl_->currentMenu->addSeparator();
}

bool Toolkit::ChooseMenuItem(int number) {
  auto it = impl_->menuItems.find(number);
  if (it == impl_->menuItems.end() || !IsWindowEnabled(it->second.second)) return false;
  // Emits the same signal as the operator's choice, so the Menu event is queued, not handled, when
  // this returns.
  it->second.first->trigger();
  return true;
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
  // Lies over the bottom of the inner area, which does not grow for it: with an inner height of
  // 300 and a bar 20 high it starts at y = 280, and gadgets should end above that.
  bar.bar->setGeometry(0, record->innerHeight - height, record->innerWidth, height);
  bar.bar->show();
  impl_->statusBars[number] = bar;
  impl_->currentStatusBar = number;
  return true;
}

void Toolkit::AddStatusField(int width) {
  // Fields go to the status bar created last; without one the call does nothing.
  auto it = impl_->statusBars.find(impl_->currentStatusBar);
  if (it == impl_->statusBars.end()) return;
  auto* field = new QLabel(it->second.bar);
  field->setTextFormat(Qt::PlainText);
  field->setFixedWidth(width);
  it->second.bar->addWidget(field);
  it->second.fields.push_back(field);
}

void Toolkit::SetStatusText(int bar, int field, const std::string& text) {
  auto it = impl_->statusBars.find(bar);
  if (it == impl_->statusBars.end() || field < 0 || field >= int(it->second.fields.size())) return;
  it->second.fields[field]->setText(ToQt(text));
}

std::string Toolkit::StatusText(int bar, int field) const {
  auto it = impl_->statusBars.find(bar);
  if (it == impl_->statusBars.end() || field < 0 || field >= int(it->second.fields.size()))
    return {};
  return FromQt(it->second.fields[field]->text());
}

// ---- requesters

int Toolkit::MessageBox(const std::string& title, const std::string& text, unsigned flags) {
  // A window opened since the last wait is still hidden; it is shown now so that the message does
  // not come up without it.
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

void Toolkit::SetRequesters(std::unique_ptr<Requesters> requesters) {
  impl_->requesters = std::move(requesters);
}

// ---- images and the editor component

bool Toolkit::CreateImageFromMemory(int number, const void* data, std::size_t size) {
  QImage image;
  // The format is fixed to ICO, so other picture data fails. On failure an image already held
  // under the number stays.
  if (!image.loadFromData(static_cast<const uchar*>(data), qsizetype(size), "ICO")) return false;
  impl_->images[number] = QPixmap::fromImage(image);
  return true;
}

bool Toolkit::ImageExists(int number) const { return impl_->images.count(number) != 0; }

// Must be set before the first CreateEditor, which gives false without a factory.
void Toolkit::SetEditorFactory(std::unique_ptr<EditorFactory> factory) {
  impl_->editorFactory = std::move(factory);
}

void Toolkit::CloseAll() {
  while (!impl_->windows.empty()) {
    // Owned windows first, so owners outlive what they own.
    auto last = std::prev(impl_->windows.end());
    // Erases the entry, so the loop comes to an end; closing through CloseWindow also frees the
    // gadgets and the menu entries.
    CloseWindow(last->first);
  }
  impl_->images.clear();
  // Events still queued may name windows and gadgets that are gone, so a later wait must not hand
  // them out.
  impl_->queue.clear();
  impl_->currentWindow = kNoOwner;
}

}  // namespace platform
