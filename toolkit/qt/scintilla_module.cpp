// The editor module: QScintilla's editor behind the C interface of
// editor_module_abi.h. Built beside the application and loaded at run time,
// so that a missing component is found at start-up, not by the loader.
// Built against the component, it is also where the numbers the
// application sends are checked against the component's own.
#include <Qsci/qsciscintillabase.h>
#include <QFrame>
#include <QWidget>

#include "toolkit/editor_messages.h"
#include "toolkit/qt/editor_module_abi.h"

namespace {

namespace ours = toolkit::editor;

constexpr bool Same(long ourNumber, long theirNumber) { return ourNumber == theirNumber; }

static_assert(Same(ours::SCI_SETUNDOCOLLECTION, QsciScintillaBase::SCI_SETUNDOCOLLECTION));
static_assert(Same(ours::SCI_STYLESETSIZE, QsciScintillaBase::SCI_STYLESETSIZE));
static_assert(Same(ours::SCI_STYLESETFONT, QsciScintillaBase::SCI_STYLESETFONT));
static_assert(Same(ours::SCI_SETSELFORE, QsciScintillaBase::SCI_SETSELFORE));
static_assert(Same(ours::SCI_SETCARETPERIOD, QsciScintillaBase::SCI_SETCARETPERIOD));
static_assert(Same(ours::SCI_SETHSCROLLBAR, QsciScintillaBase::SCI_SETHSCROLLBAR));
static_assert(Same(ours::SCI_SETREADONLY, QsciScintillaBase::SCI_SETREADONLY));
static_assert(Same(ours::SCI_SETTEXT, QsciScintillaBase::SCI_SETTEXT));
static_assert(Same(ours::SCI_SETMARGINWIDTHN, QsciScintillaBase::SCI_SETMARGINWIDTHN));
static_assert(Same(ours::SCI_USEPOPUP, QsciScintillaBase::SCI_USEPOPUP));
static_assert(Same(ours::SCI_INDICSETSTYLE, QsciScintillaBase::SCI_INDICSETSTYLE));
static_assert(Same(ours::SCI_INDICSETFORE, QsciScintillaBase::SCI_INDICSETFORE));
static_assert(Same(ours::SCI_SETINDICATORCURRENT, QsciScintillaBase::SCI_SETINDICATORCURRENT));
static_assert(Same(ours::SCI_INDICATORFILLRANGE, QsciScintillaBase::SCI_INDICATORFILLRANGE));
static_assert(Same(ours::SCI_INDICATORCLEARRANGE, QsciScintillaBase::SCI_INDICATORCLEARRANGE));
static_assert(Same(ours::SCI_INDICSETUNDER, QsciScintillaBase::SCI_INDICSETUNDER));
static_assert(Same(ours::SCI_INDICSETALPHA, QsciScintillaBase::SCI_INDICSETALPHA));
static_assert(Same(ours::STYLE_DEFAULT, QsciScintillaBase::STYLE_DEFAULT));
static_assert(Same(ours::INDICATOR_CONTAINER, QsciScintillaBase::INDIC_CONTAINER));
static_assert(Same(ours::INDIC_STRAIGHTBOX, QsciScintillaBase::INDIC_STRAIGHTBOX));
// QScintilla hands the notifications out as signals and publishes no
// numbers for them, so the two codes this module reports stand unchecked.

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* zarmek_editor_create(void* parent, int x, int y, int width,
                                                                  int height,
                                                                  void (*notify)(void* context, int code),
                                                                  void* context) {
  auto* editor = new QsciScintillaBase(static_cast<QWidget*>(parent));
  editor->setGeometry(x, y, width, height);
  editor->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (notify) {
    QObject::connect(editor, &QsciScintillaBase::SCN_UPDATEUI,
                     [notify, context](int) { notify(context, toolkit::editor::SCN_UPDATEUI); });
    QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED,
                     [notify, context](int, int, const char*, int, int, int, int, int, int, int) {
                       notify(context, toolkit::editor::SCN_MODIFIED);
                     });
  }
  editor->show();
  return editor;
}

__attribute__((visibility("default"))) std::intptr_t zarmek_editor_send(void* editor, unsigned message,
                                                                        std::uintptr_t wParam,
                                                                        std::intptr_t lParam) {
  return static_cast<QsciScintillaBase*>(editor)->SendScintilla(message, static_cast<unsigned long>(wParam),
                                                                static_cast<long>(lParam));
}

__attribute__((visibility("default"))) void zarmek_editor_destroy(void* editor) {
  delete static_cast<QsciScintillaBase*>(editor);
}
}
