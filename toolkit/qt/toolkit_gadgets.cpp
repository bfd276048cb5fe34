// The toolkit's gadgets: buttons, picture buttons, labels, check boxes,
// progress bars, lists and the editor component's window. Each operation
// applies to the kinds of gadget whose widget class it looks up.
#include "toolkit/qt/toolkit_impl.h"

namespace toolkit {

using detail::EditorContext;
using detail::Gadget;
using detail::PictureButton;

// ---- gadgets

bool Toolkit::CreateButton(int number, int x, int y, int width, int height,
                           const std::string& text) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* button = new QPushButton(ToQt(text), parent);
  impl_->ConnectClick(button, number);
  impl_->AddGadget(number, button, x, y, width, height);
  return true;
}

bool Toolkit::CreateImageButton(int number, int x, int y, int width, int height, int image) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* button = new PictureButton(parent);
  auto picture = impl_->images.find(image);
  if (picture != impl_->images.end()) {
    button->setIcon(QIcon(picture->second));
    button->setIconSize(picture->second.size());
  }
  impl_->ConnectClick(button, number);
  impl_->AddGadget(number, button, x, y, width, height);
  return true;
}

bool Toolkit::CreateLabel(int number, int x, int y, int width, int height,
                          const std::string& text) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* label = new QLabel(ToQt(text), parent);
  label->setTextFormat(Qt::PlainText);
  impl_->AddGadget(number, label, x, y, width, height);
  return true;
}

bool Toolkit::CreateCheckBox(int number, int x, int y, int width, int height,
                             const std::string& text) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* box = new QCheckBox(ToQt(text), parent);
  impl_->ConnectClick(box, number);
  impl_->AddGadget(number, box, x, y, width, height);
  return true;
}

bool Toolkit::CreateProgressBar(int number, int x, int y, int width, int height, int minimum,
                                int maximum) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  Gadget& gadget = impl_->AddGadget(number, bar, x, y, width, height);
  gadget.progressMinimum = minimum;
  SetAttribute(number, kAttributeProgressMaximum, maximum);
  bar->setValue(minimum);
  return true;
}

bool Toolkit::CreateList(int number, int x, int y, int width, int height, int style) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* list = new QListWidget(parent);
  list->setSelectionMode(style & kListStyleClickToggles ? QAbstractItemView::MultiSelection
                                                         : QAbstractItemView::SingleSelection);
  QObject::connect(list, &QListWidget::itemClicked,
                   [this, number] { impl_->Post({EventKind::Gadget, number}); });
  impl_->AddGadget(number, list, x, y, width, height);
  return true;
}

bool Toolkit::CreateEditor(int number, int x, int y, int width, int height,
                           EditorCallback callback) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent || !impl_->editorFactory) return false;
  auto context = std::make_unique<EditorContext>();
  context->gadget = number;
  context->callback = std::move(callback);
  auto notify = [](void* raw, int code) {
    auto* editorContext = static_cast<EditorContext*>(raw);
    if (editorContext->callback) editorContext->callback(editorContext->gadget, code);
  };
  auto editor = impl_->editorFactory->Create(parent, x, y, width, height, notify, context.get());
  if (!editor) return false;
  Gadget& gadget = impl_->AddGadget(number, nullptr, x, y, width, height);
  gadget.widget = static_cast<QWidget*>(editor->Window());
  gadget.editorContext = std::move(context);
  gadget.editor = std::move(editor);
  return true;
}

void Toolkit::AddItem(int list, int position, const std::string& text) {
  auto* widget = impl_->Widget<QListWidget>(list);
  if (!widget) return;
  if (position < 0 || position > widget->count()) position = widget->count();
  widget->insertItem(position, ToQt(text));
}

void Toolkit::SetItemText(int list, int position, const std::string& text) {
  auto* widget = impl_->Widget<QListWidget>(list);
  if (!widget) return;
  if (QListWidgetItem* item = widget->item(position)) item->setText(ToQt(text));
}

void Toolkit::ClearItems(int list) {
  if (auto* widget = impl_->Widget<QListWidget>(list)) widget->clear();
}

void Toolkit::SetText(int number, const std::string& text) {
  if (QAbstractButton* button = impl_->TextButton(number)) {
    button->setText(ToQt(text));
  } else if (auto* label = impl_->Widget<QLabel>(number)) {
    label->setText(ToQt(text));
  }
}

void Toolkit::SetState(int number, int state) {
  if (auto* box = impl_->Widget<QCheckBox>(number)) {
    box->setChecked(state != 0);
  } else if (auto* bar = impl_->Widget<QProgressBar>(number)) {
    impl_->SetProgress(*bar, impl_->gadgets.at(number), state);
  }
}

int Toolkit::State(int number) const {
  if (auto* box = impl_->Widget<QCheckBox>(number)) return box->isChecked() ? 1 : 0;
  if (auto* bar = impl_->Widget<QProgressBar>(number))
    return impl_->Progress(*bar, impl_->gadgets.at(number));
  return 0;
}

void Toolkit::SetAttribute(int number, int attribute, int value) {
  auto* bar = impl_->Widget<QProgressBar>(number);
  if (!bar || attribute != kAttributeProgressMaximum) return;
  impl_->ShowProgress(number);  // a value set before the range came before it
  Gadget& gadget = impl_->gadgets.at(number);
  gadget.progressMaximum = value;
  // An empty range would turn Qt's bar into a busy animation; an empty
  // range shows as an empty bar instead.
  int shownMaximum = value > gadget.progressMinimum ? value : gadget.progressMinimum + 1;
  bar->setRange(gadget.progressMinimum, shownMaximum);
}

void Toolkit::DisableGadget(int number, bool disabled) {
  if (auto* widget = impl_->Widget<QWidget>(number)) widget->setEnabled(!disabled);
}

void Toolkit::SetToolTip(int number, const std::string& text) {
  if (auto* widget = impl_->Widget<QWidget>(number)) widget->setToolTip(ToQt(text));
}

std::intptr_t Toolkit::Send(int number, unsigned message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget || !gadget->editor) return 0;
  return gadget->editor->Send(message, wParam, lParam);
}

}  // namespace toolkit
