// What makes the toolkit's windows at home on a Linux desktop: the platform
// chosen for the session, Qt's own texts in the user's language, the
// application icon, owned windows as transient dialogs, and F10 for the
// menu bar.
#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

#include "toolkit/qt/qt_session.h"
#include "toolkit/qt/toolkit_impl.h"

namespace toolkit {

namespace {

bool Set(const char* value) { return value && *value; }

}  // namespace

std::string QtPlatformForSession(const char* qtPlatform, const char* waylandDisplay, const char* display) {
  if (Set(qtPlatform)) return {};  // the user's (or a test's) own choice
  return Set(waylandDisplay) && Set(display) ? "xcb" : "";
}

namespace detail {

void ChoosePlatformForSession() {
  std::string platform = QtPlatformForSession(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                                              std::getenv("DISPLAY"));
  if (!platform.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
}

void LoadQtTranslations(QCoreApplication& application) {
  // Qt's catalogue for the locale, when Debian's qt6-translations-l10n has
  // one; without it Qt's texts stay English. The application's own texts
  // are Russian and never translated.
  auto* translator = new QTranslator(&application);
  if (translator->load(QLocale::system(), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

void MakeTransientFor(QWidget* frame, QWidget* owner) {
  // Only a dialog-type window carries WM_TRANSIENT_FOR on X11; with it the
  // window manager keeps the window above its owner.
  frame->setWindowFlags((frame->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  frame->winId();
  owner->winId();
  if (frame->windowHandle() && owner->windowHandle())
    frame->windowHandle()->setTransientParent(owner->windowHandle());
}

// F10 puts the menu bar in the state a lone Alt gives: its first menu
// highlighted, not opened; arrows open and move, Return chooses, Escape
// (or F10 again) leaves. Qt enters that keyboard mode when a menu opened from the bar is
// left with Escape, so F10 opens the first menu and leaves it at once.
// A filter on the window sees the key whichever of its widgets has the
// keyboard.
class MenuBarKey : public QObject {
 public:
  explicit MenuBarKey(QMenuBar* bar) : QObject(bar), bar_(bar) { bar->window()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::NoModifier) return false;
    // A window manager may give the keyboard to a disabled window (its
    // owned window is open); filters see keys before the window drops them.
    if (!bar_->isEnabled()) return false;
    if (bar_->hasFocus()) {
      // Pressed again, F10 leaves the bar, as Alt does.
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(bar_, &escape);
      return true;
    }
    QAction* first = bar_->actions().value(0);
    if (!first || !first->menu()) return false;
    bar_->setActiveAction(first);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(first->menu(), &escape);
    return true;
  }

 private:
  QMenuBar* bar_;
};

void AddMenuBarKey(QMenuBar* bar) { new MenuBarKey(bar); }  // goes with the bar

}  // namespace detail

bool Toolkit::SetApplicationIcon(const void* icoData, std::size_t size) {
  QByteArray bytes(static_cast<const char*>(icoData), qsizetype(size));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "ICO");
  QIcon icon;
  do {
    QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  if (icon.isNull()) return false;
  // Every window carries it, the requesters' boxes and dialogs included.
  QApplication::setWindowIcon(icon);
  return true;
}

}  // namespace toolkit
