// The toolkit's gadgets: buttons, picture buttons, labels, check boxes,
// progress bars, lists and the editor component's window.
#include "platform/toolkit_impl.h"

namespace platform {

// ---- gadgets

bool Toolkit::CreateButton(int number, int x, int y, int width, int height,
                           const std::string& text) {
  // A null parent ends creation before any widget exists, so false means nothing was built.
  // Otherwise the button is made as the parent's child and Qt deletes it along with the parent.
  // The other Create methods start the same way.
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
  // An image number that isn't registered still yields a working button and a true result, only
  // without a picture.
  auto picture = impl_->images.find(image);
  if (picture != impl_->images.end()) {
    button->setIcon(QIcon(picture->second));
    // Without an explicit size Qt would shrink the picture to the style's small default icon size.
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
  // QLabel guesses the format by default and would render text that looks like markup as rich
  // text. The setting stays on the label, so text set later through SetText is shown literally
  // too.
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
  // SetAttribute finds the bar by its number and reads progressMinimum to build the range, so the
  // gadget must be registered and its minimum stored before that call.
  gadget.progressMinimum = minimum;
  SetAttribute(number, kAttributeProgressMaximum, maximum);
  // QProgressBar ignores values outside its range, so this has to follow the range set by
  // SetAttribute. The bar then starts out empty.
  bar->setValue(minimum);
  return true;
}

bool Toolkit::CreateList(int number, int x, int y, int width, int height, int style) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  // Only this bit of the style is looked at: style 9 contains it and gives a list where each click
  // toggles one item, while style 1 gives single selection.
  constexpr int kClickToggles = 8;
  auto* list = new QListWidget(parent);
  list->setSelectionMode(style & kClickToggles ? QAbstractItemView::MultiSelection
                                               : QAbstractItemView::SingleSelection);
  // itemClicked fires for a mouse click on an item, not for a click on the empty area or a
  // selection moved by keyboard, so those post no event from here.
  QObject::connect(list, &QListWidget::itemClicked,
                   [this, number] { impl_->Post({EventKind::Gadget, number}); });
  impl_->AddGadget(number, GadgetKind::List, list, x, y, width, height);
  return true;
}

bool Toolkit::CreateEditor(int number, int x, int y, int width, int height,
                           EditorCallback callback) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent || !impl_->editorFactory) return false;
  // The editor is handed the raw address of this context, so it lives on the heap: moving the
  // unique_ptr into the gadget later leaves the address unchanged.
  auto context = std::make_unique<EditorContext>();
  context->gadget = number;
  context->callback = std::move(callback);
  // The lambda captures nothing; the gadget number and callback reach it through the raw pointer.
  // An empty callback is allowed and simply drops the notification.
  auto notify = [](void* raw, int code) {
    auto* editorContext = static_cast<EditorContext*>(raw);
    if (editorContext->callback) editorContext->callback(editorContext->gadget, code);
  };
  auto editor = impl_->editorFactory->Create(parent, x, y, width, height, notify, context.get());
  // On failure no gadget has been registered yet, and the context is freed on return.
  if (!editor) return false;
  auto* window = static_cast<QWidget*>(editor->Window());
  // The position and size already went to the factory's Create. The gadget is registered without a
  // widget and gets the editor's window just below.
  Gadget& gadget = impl_->AddGadget(number, GadgetKind::Editor, nullptr, x, y, width, height);
  gadget.widget = window;
  // The gadget takes over both context and editor, so the pointer given to the editor stays valid
  // after this method returns.
  gadget.editorContext = std::move(context);
  gadget.editor = std::move(editor);
  return true;
}

void Toolkit::AddItem(int list, int position, const std::string& text) {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  if (!gadget) return;
  auto* widget = static_cast<QListWidget*>(gadget->widget);
  // Any position outside the list appends: with 3 items, both -1 and 7 become 3, which insertItem
  // treats as the end.
  if (position < 0 || position > widget->count()) position = widget->count();
  widget->insertItem(position, ToQt(text));
}

void Toolkit::SetItemText(int list, int position, const std::string& text) {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  if (!gadget) return;
  // item() returns null for a row outside the list, so a bad position changes nothing.
  if (QListWidgetItem* item = static_cast<QListWidget*>(gadget->widget)->item(position))
    item->setText(ToQt(text));
}

void Toolkit::ClearItems(int list) {
  if (Gadget* gadget = impl_->FindGadget(list, GadgetKind::List))
    static_cast<QListWidget*>(gadget->widget)->clear();
}

int Toolkit::CountItems(int list) const {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  // Zero stands for an empty list as well as for a number that is not a list.
  return gadget ? static_cast<QListWidget*>(gadget->widget)->count() : 0;
}

std::string Toolkit::ItemText(int list, int position) const {
  Gadget* gadget = impl_->FindGadget(list, GadgetKind::List);
  if (!gadget) return {};
  QListWidgetItem* item = static_cast<QListWidget*>(gadget->widget)->item(position);
  // A missing row and an item with empty text both come back as an empty string.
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
    // Other kinds, picture buttons among them, ignore the text; Text returns an empty string for
    // the same kinds.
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
    // Any nonzero state checks the box, and State reads it back as 1. Qt's setChecked emits
    // toggled but not clicked.
    static_cast<QCheckBox*>(gadget->widget)->setChecked(state != 0);
  } else if (gadget->kind == GadgetKind::ProgressBar) {
    impl_->SetProgress(*gadget, state);
  }
}

int Toolkit::State(int number) const {
  Gadget* gadget = impl_->FindGadget(number);
  if (!gadget) return 0;
  if (gadget->kind == GadgetKind::CheckBox)
    return static_cast<QCheckBox*>(gadget->widget)->isChecked() ? 1 : 0;
  if (gadget->kind == GadgetKind::ProgressBar) return impl_->Progress(*gadget);
  return 0;
}

void Toolkit::SetAttribute(int number, int attribute, int value) {
  Gadget* gadget = impl_->FindGadget(number, GadgetKind::ProgressBar);
  if (!gadget || attribute != kAttributeProgressMaximum) return;
  impl_->ShowProgress(*gadget);  // a value set before the range came before it
  // The requested maximum is kept as given, even when the bar shows another: with minimum 0 and
  // value 0 the bar gets the range 0 to 1, while Attribute still returns 0.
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
  // isEnabled is also false while a parent widget is disabled, so a gadget can report disabled
  // without DisableGadget having been called on it.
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
  // The position is relative to the parent widget, not the screen. When the method returns false
  // the caller's array is left untouched.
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
  // The cast accepts push buttons, picture buttons and check boxes alike; for other widgets it
  // gives null and the click is refused.
  auto* button = qobject_cast<QAbstractButton*>(gadget->widget);
  if (!button || !button->isEnabled() || !button->window()->isEnabled()) return false;
  // click() acts like the user's own click: it toggles a check box and emits clicked, with
  // directly connected handlers run before it returns.
  button->click();
  return true;
}

std::intptr_t Toolkit::Send(int number, unsigned message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  Gadget* gadget = impl_->FindGadget(number, GadgetKind::Editor);
  // Zero is returned when the number is no editor, which a caller can't tell from an editor
  // answering 0.
  if (!gadget) return 0;
  return gadget->editor->Send(message, wParam, lParam);
}

}  // namespace platform
