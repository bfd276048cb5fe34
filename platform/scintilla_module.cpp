// The editor module: QScintilla's editor behind the C interface of
// editor_module_abi.h. Built beside the application and loaded at run time,
// so that a missing component is found at start-up, not by the loader.
#include <QFrame>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>

#include "platform/editor_module_abi.h"

namespace {
// Notification codes of the component's published interface.
constexpr int kScnModified = 2008;
constexpr int kScnUpdateUi = 2007;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* zarmek_editor_create(
    void* parent, int x, int y, int width, int height, void (*notify)(void* context, int code),
    void* context) {
  auto* editor = new QsciScintillaBase(static_cast<QWidget*>(parent));
  editor->setGeometry(x, y, width, height);
  editor->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (notify) {
    QObject::connect(editor, &QsciScintillaBase::SCN_UPDATEUI,
                     [notify, context](int) { notify(context, kScnUpdateUi); });
    QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED,
                     [notify, context](int, int, const char*, int, int, int, int, int, int, int) {
                       notify(context, kScnModified);
                     });
  }
  editor->show();
  return editor;
}

__attribute__((visibility("default"))) std::intptr_t zarmek_editor_send(void* editor,
                                                                        unsigned message,
                                                                        std::uintptr_t wParam,
                                                                        std::intptr_t lParam) {
  return static_cast<QsciScintillaBase*>(editor)->SendScintilla(
      message, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
}

__attribute__((visibility("default"))) void zarmek_editor_destroy(void* editor) {
  delete static_cast<QsciScintillaBase*>(editor);
}
}
