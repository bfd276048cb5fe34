// The toolkit's gadgets: buttons, picture buttons, labels, check boxes,
// progress bars, lists and the editor component's window. Each operation
// applies to the kinds of gadget whose widget class it looks up.
#include "toolkit/qt/toolkit_impl.h"

namespace toolkit {

using core::EditorContext;
using detail::Gadget;
using detail::PictureButton;
using detail::Window;

// ---- gadgets

bool Toolkit::CreateButton(int number, int x, int y, int width, int height, const std::string& text) {
  // BeginGadget frees whatever gadget held this number before the new one is built, but with no
  // current window it returns early and the old gadget stays.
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
    // Without this the picture would be drawn at the style's icon size instead of its own. An
    // unknown image number still gives a working button, only without a picture.
    button->setIconSize(picture->second.size());
  }
  impl_->ConnectClick(button, number);
  impl_->AddGadget(number, button, x, y, width, height);
  return true;
}

bool Toolkit::CreateLabel(int number, int x, int y, int width, int height, const std::string& text) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* label = new QLabel(ToQt(text), parent);
  // A label's default format guesses, so text that looks like markup would be rendered as rich
  // text; this also holds for what SetText puts here later.
  label->setTextFormat(Qt::PlainText);
  impl_->AddGadget(number, label, x, y, width, height);
  return true;
}

bool Toolkit::CreateCheckBox(int number, int x, int y, int width, int height, const std::string& text) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* box = new QCheckBox(ToQt(text), parent);
  impl_->ConnectClick(box, number);
  impl_->AddGadget(number, box, x, y, width, height);
  return true;
}

bool Toolkit::CreateProgressBar(int number, int x, int y, int width, int height, int minimum, int maximum) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  Gadget& gadget = impl_->AddGadget(number, bar, x, y, width, height);
  gadget.progressMinimum = minimum;
  gadget.progressWidth = width;
  // Must follow AddGadget and the minimum above: SetAttribute finds the bar by its number and
  // takes the lower end of the range from the record.
  SetAttribute(number, kAttributeProgressMaximum, maximum);
  // A new QProgressBar holds -1, which is below a range starting at 0, so State would otherwise
  // read a value the bar was never given.
  bar->setValue(minimum);
  return true;
}

bool Toolkit::CreateList(int number, int x, int y, int width, int height, int style) {
  QWidget* parent = impl_->BeginGadget(number);
  if (!parent) return false;
  auto* list = new QListWidget(parent);
  list->setSelectionMode(style & kListStyleClickToggles ? QAbstractItemView::MultiSelection
                                                        : QAbstractItemView::SingleSelection);
  // Only a mouse click on an item posts the event; moving the selection with the keys does not.
  QObject::connect(list, &QListWidget::itemClicked, [this, number] {
    impl_->Post({EventKind::Gadget, number});
  });
  impl_->AddGadget(number, list, x, y, width, height);
  return true;
}

bool Toolkit::CreateEditor(int number, int x, int y, int width, int height, EditorCallback callback) {
  QWidget* parent = impl_->BeginGadget(number);
  // The number's previous gadget is already gone here, even when there is no editor factory or the
  // creation below fails.
  if (!parent || !impl_->editorFactory) return false;
  auto context = std::make_unique<EditorContext>();
  context->gadget = number;
  context->callback = std::move(callback);
  // The editor keeps a raw pointer to the context. The context lives on the heap, so its address
  // stays valid when ownership moves into the record below.
  auto editor = impl_->editorFactory->Create(parent, x, y, width, height, core::NotifyEditor, context.get());
  if (!editor) return false;
  // Passing nullptr skips the geometry and show calls, since the editor was given its rectangle at
  // creation.
  Gadget& gadget = impl_->AddGadget(number, nullptr, x, y, width, height);
  gadget.widget = static_cast<QWidget*>(editor->Window());
  gadget.editorContext = std::move(context);
  // With this set, ~Gadget destroys the widget through the editor instead of deleting it directly,
  // and does so before the context is released.
  gadget.editor = std::move(editor);
  return true;
}

void Toolkit::AddItem(int list, int position, const std::string& text) {
  auto* widget = impl_->Widget<QListWidget>(list);
  if (!widget) return;
  // Any position outside the list appends: with 3 items, both -1 and 7 become 3.
  if (position < 0 || position > widget->count()) position = widget->count();
  widget->insertItem(position, ToQt(text));
}

void Toolkit::SetItemText(int list, int position, const std::string& text) {
  auto* widget = impl_->Widget<QListWidget>(list);
  if (!widget) return;
  // Unlike AddItem, a position outside the list is ignored, because item() gives nullptr for it.
  if (QListWidgetItem* item = widget->item(position)) item->setText(ToQt(text));
}

void Toolkit::ClearItems(int list) {
  if (auto* widget = impl_->Widget<QListWidget>(list)) widget->clear();
}

void Toolkit::SetText(int gadget, const std::string& text) {
  if (QAbstractButton* button = impl_->TextButton(gadget)) {
    button->setText(ToQt(text));
  } else if (auto* label = impl_->Widget<QLabel>(gadget)) {
    label->setText(ToQt(text));
  }
}

void Toolkit::SetState(int gadget, int state) {
  if (auto* box = impl_->Widget<QCheckBox>(gadget)) {
    // Emits toggled but not clicked, so a state set by the program posts no gadget event.
    box->setChecked(state != 0);
  } else if (impl_->Widget<QProgressBar>(gadget)) {
    impl_->SetProgress(*impl_->FindGadget(gadget), state);
  }
}

int Toolkit::State(int gadget) const {
  if (auto* box = impl_->Widget<QCheckBox>(gadget)) return box->isChecked() ? 1 : 0;
  if (auto* bar = impl_->Widget<QProgressBar>(gadget))
    return impl_->Progress(*impl_->FindGadget(gadget), bar->value());
  return 0;
}

void Toolkit::SetAttribute(int gadget, int attribute, int value) {
  auto* bar = impl_->Widget<QProgressBar>(gadget);
  if (!bar || attribute != kAttributeProgressMaximum) return;
  Gadget& record = *impl_->FindGadget(gadget);
  // An empty range would turn Qt's bar into a busy animation; it shows as
  // an empty bar instead.
  bar->setRange(record.progressMinimum, impl_->SetProgressMaximum(gadget, record, value));
}

void Toolkit::DisableGadget(int gadget, bool disabled) {
  auto* widget = impl_->Widget<QWidget>(gadget);
  if (!widget) return;
  Window* window = impl_->FindWindow(impl_->FindGadget(gadget)->window);
  // A disabled widget loses the keyboard to the next one; enabled again, it
  // takes it back (as after an operation that disabled it).
  const bool hadFocus = window && window->frame->focusWidget() == widget;
  // Of buttons disabled one by one, the first that had the keyboard is it.
  QWidget* lost = window ? window->focusToRestore.data() : nullptr;
  const bool earlierLost = lost && !lost->isEnabled();
  // Say A has the keyboard and is disabled, then B, which received it, is disabled too: A is still
  // disabled, so A stays the remembered widget and B is not recorded.
  if (disabled && hadFocus && !earlierLost) window->RememberFocus(widget);
  widget->setEnabled(!disabled);
  if (!window) return;
  // Read after setEnabled, which is what moves the keyboard on; hadFocus had to be read before it
  // for the same reason.
  if (disabled && hadFocus) window->focusMovedTo = window->frame->focusWidget();
  // Comes after setEnabled because a disabled widget cannot take the keyboard.
  if (!disabled) window->GiveBackFocus(widget);
}

void Toolkit::SetToolTip(int gadget, const std::string& text) {
  if (auto* widget = impl_->Widget<QWidget>(gadget)) widget->setToolTip(ToQt(text));
}

}  // namespace toolkit
