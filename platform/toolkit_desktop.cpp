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

#include "platform/qt_session.h"
#include "platform/toolkit_impl.h"

namespace platform {

namespace {

bool Set(const char* value) { return value && *value; }

}  // namespace

std::string QtPlatformForSession(const char* qtPlatform, const char* waylandDisplay,
                                 const char* display) {
  if (Set(qtPlatform)) return {};  // the user's (or a test's) own choice
  return Set(waylandDisplay) && Set(display) ? "xcb" : "";
}

namespace toolkit_detail {

void ChoosePlatformForSession() {
  std::string platform = QtPlatformForSession(
      std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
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

void AddMenuBarKey(QMenuBar* bar) {
  // F10 takes the path of a lone Alt through the menu bar's own handling:
  // its keyboard mode, with arrows, Return and Escape, exactly as Alt gives.
  // A disabled window (an owned one is open) takes no F10.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar);
  f10->setContext(Qt::WindowShortcut);
  QObject::connect(f10, &QShortcut::activated, bar, [bar] {
    QKeyEvent altPressed(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(bar->window(), &altPressed);
    QKeyEvent altReleased(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(bar->window(), &altReleased);
  });
}

}  // namespace toolkit_detail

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

}  // namespace platform
