// The toolkit's gadgets over the common controls: buttons, picture
// buttons, labels, check boxes, progress bars, lists and the editor
// component's window. Each operation applies to the kinds of gadget whose
// control it looks up.
#include "toolkit/win32/toolkit_impl.h"

namespace toolkit {

using core::EditorContext;
using detail::Gadget;
using detail::GadgetKind;
using detail::Widen;
using detail::Window;

// ---- gadgets

bool Toolkit::CreateButton(int number, int x, int y, int width, int height, const std::string& text) {
  // The creators hand AddGadget a lambda rather than a finished control, because AddGadget first
  // checks that there is a current window and frees any gadget holding the number. A control that
  // then fails to be made leaves the number empty, and the answer is false.
  return impl_->AddGadget(number, GadgetKind::Button, [&] {
    return impl_->MakeControl(WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, 0, number, x, y, width, height);
  }) != nullptr;
}

bool Toolkit::CreateImageButton(int number, int x, int y, int width, int height, int image) {
  return impl_->AddGadget(number, GadgetKind::PictureButton, [&] {
    HWND button = impl_->MakeControl(WC_BUTTONW, "", WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, 0, number, x, y,
                                     width, height);
    // An unknown image number still gives a button, only without a picture, and the call succeeds.
    // The icon stays the property of the images map, which destroys it in ForgetImages; the
    // gadget's record keeps no handle to it.
    auto picture = impl_->images.find(image);
    if (button && picture != impl_->images.end())
      SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, LPARAM(picture->second));
    return button;
  }) != nullptr;
}

bool Toolkit::CreateLabel(int number, int x, int y, int width, int height, const std::string& text) {
  return impl_->AddGadget(number, GadgetKind::Label, [&] {
    // SS_NOPREFIX shows an ampersand as typed; without it the static control would underline the
    // next character instead.
    return impl_->MakeControl(WC_STATICW, text, SS_LEFT | SS_NOPREFIX, 0, number, x, y, width, height);
  }) != nullptr;
}

bool Toolkit::CreateCheckBox(int number, int x, int y, int width, int height, const std::string& text) {
  return impl_->AddGadget(number, GadgetKind::CheckBox, [&] {
    // BS_AUTOCHECKBOX flips its own mark on a click, so State can simply ask the control.
    return impl_->MakeControl(WC_BUTTONW, text, WS_TABSTOP | BS_AUTOCHECKBOX, 0, number, x, y, width, height);
  }) != nullptr;
}

bool Toolkit::CreateProgressBar(int number, int x, int y, int width, int height, int minimum, int maximum) {
  Gadget* gadget = impl_->AddGadget(number, GadgetKind::ProgressBar, [&] {
    return impl_->MakeControl(PROGRESS_CLASSW, "", 0, 0, number, x, y, width, height);
  });
  if (!gadget) return false;
  gadget->progressMinimum = minimum;
  gadget->progressWidth = width;
  // SetAttribute finds the gadget by its number and reads progressMinimum for the range, so it can
  // run only after AddGadget has registered the record and the minimum is stored.
  SetAttribute(number, kAttributeProgressMaximum, maximum);
  // The range has to be in place first, since the control clamps a position to the range it has at
  // that moment.
  SendMessageW(gadget->handle, PBM_SETPOS, WPARAM(minimum), 0);
  return true;
}

// Only the click-toggles bit of style is looked at. LBS_NOINTEGRALHEIGHT keeps the height asked
// for, where a list box would otherwise shrink to whole lines.
bool Toolkit::CreateList(int number, int x, int y, int width, int height, int style) {
  // Style 8: each click toggles a line's selection, as LBS_MULTIPLESEL does.
  const DWORD listStyle = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                          (style & kListStyleClickToggles ? LBS_MULTIPLESEL : 0);
  return impl_->AddGadget(number, GadgetKind::List, [&] {
    return impl_->MakeControl(WC_LISTBOXW, "", listStyle, WS_EX_CLIENTEDGE, number, x, y, width, height);
  }) != nullptr;
}

// This goes round Impl::AddGadget, which takes a null control for failure, whereas an editor
// without a window is valid with a null handle. With no current window or no factory it returns
// before anything is freed, so an old gadget of that number survives.
bool Toolkit::CreateEditor(int number, int x, int y, int width, int height, EditorCallback callback) {
  Window* window = impl_->FindWindowRecord(impl_->currentWindow);
  if (!window || !impl_->editorFactory) return false;
  auto context = std::make_unique<EditorContext>();
  context->gadget = number;
  context->callback = std::move(callback);
  // The component's notifications come to the frame as WM_NOTIFY (and
  // WM_COMMAND), under the control ID it is found by; a window-less
  // editor reports through notify instead.
  impl_->FreeGadget(number);
  // The component gets the context's bare address. Moving the unique_ptr into the record later
  // leaves the object where it is, so that address stays good.
  auto editor =
      impl_->editorFactory->Create(window->frame, impl_->Scale(x), impl_->Scale(y), impl_->Scale(width),
                                   impl_->Scale(height), core::NotifyEditor, context.get());
  if (!editor) return false;
  auto gadget = std::make_unique<Gadget>();
  gadget->kind = GadgetKind::Editor;
  gadget->handle = static_cast<HWND>(editor->Window());
  // GadgetOf subtracts kControlIdBase from a control ID to get the gadget number, so gadget 5 must
  // carry ID 1005 here, as MakeControl gives other controls.
  if (gadget->handle) SetWindowLongPtrW(gadget->handle, GWLP_ID, detail::kControlIdBase + number);
  gadget->editorContext = std::move(context);
  gadget->editor = std::move(editor);
  // The name is qualified because Impl's own AddGadget template hides the one in Core.
  impl_->Core::AddGadget(number, std::move(gadget));
  return true;
}

void Toolkit::AddItem(int list, int position, const std::string& text) {
  HWND control = impl_->Control(list, {GadgetKind::List});
  if (!control) return;
  const int count = int(SendMessageW(control, LB_GETCOUNT, 0, 0));
  // The count itself is a valid position: with 3 lines, 0 to 3 are kept, while 4 or -2 becomes -1,
  // which LB_INSERTSTRING takes as the end.
  if (position < 0 || position > count) position = -1;  // at the end
  SendMessageW(control, LB_INSERTSTRING, WPARAM(position), LPARAM(Widen(text).c_str()));
}

void Toolkit::SetItemText(int list, int position, const std::string& text) {
  HWND control = impl_->Control(list, {GadgetKind::List});
  if (!control) return;
  const int count = int(SendMessageW(control, LB_GETCOUNT, 0, 0));
  // Unlike in AddItem the line must exist, so with 3 lines only 0 to 2 pass and anything else
  // changes nothing.
  if (position < 0 || position >= count) return;
  // A list box replaces a line as a deletion and an insertion; the line
  // keeps its selection, and the list its scroll position, without a flicker.
  const LRESULT selected = SendMessageW(control, LB_GETSEL, WPARAM(position), 0);
  // Read before the deletion, which can itself scroll the list.
  const LRESULT top = SendMessageW(control, LB_GETTOPINDEX, 0, 0);
  SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  SendMessageW(control, LB_DELETESTRING, WPARAM(position), 0);
  SendMessageW(control, LB_INSERTSTRING, WPARAM(position), LPARAM(Widen(text).c_str()));
  if (selected > 0) SendMessageW(control, LB_SETSEL, TRUE, LPARAM(position));
  SendMessageW(control, LB_SETTOPINDEX, WPARAM(top), 0);
  // Redrawing is switched on before the invalidation, so that the finished list is painted once.
  SendMessageW(control, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(control, nullptr, TRUE);
}

void Toolkit::ClearItems(int list) {
  if (HWND control = impl_->Control(list, {GadgetKind::List})) SendMessageW(control, LB_RESETCONTENT, 0, 0);
}

void Toolkit::SetText(int gadget, const std::string& text) {
  // A picture button has no text to set.
  if (HWND control = impl_->Control(gadget, {GadgetKind::Button, GadgetKind::CheckBox, GadgetKind::Label}))
    SetWindowTextW(control, Widen(text).c_str());
}

void Toolkit::SetState(int gadget, int state) {
  if (HWND box = impl_->Control(gadget, {GadgetKind::CheckBox})) {
    // Any state other than 0 checks the box.
    SendMessageW(box, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (impl_->Control(gadget, {GadgetKind::ProgressBar})) {
    // Control has just found this gadget, so the record looked up here cannot be null.
    impl_->SetProgress(*impl_->FindGadget(gadget), state);
  }
}

int Toolkit::State(int gadget) const {
  if (HWND box = impl_->Control(gadget, {GadgetKind::CheckBox}))
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  if (HWND bar = impl_->Control(gadget, {GadgetKind::ProgressBar})) {
    // The bar's raw position goes through Progress with the record, because the control's range
    // may end at another maximum than the application's.
    return impl_->Progress(*impl_->FindGadget(gadget), int(SendMessageW(bar, PBM_GETPOS, 0, 0)));
  }
  // An unknown number or another kind of gadget answers 0, the same as an unchecked box.
  return 0;
}

void Toolkit::SetAttribute(int gadget, int attribute, int value) {
  HWND bar = impl_->Control(gadget, {GadgetKind::ProgressBar});
  if (!bar || attribute != kAttributeProgressMaximum) return;
  Gadget& record = *impl_->FindGadget(gadget);
  // SetProgressMaximum returns the maximum the control is to use, which need not equal value;
  // PBM_SETRANGE32 carries both ends as full integers.
  const int shownMaximum = impl_->SetProgressMaximum(gadget, record, value);
  SendMessageW(bar, PBM_SETRANGE32, WPARAM(record.progressMinimum), LPARAM(shownMaximum));
}

void Toolkit::DisableGadget(int gadget, bool disabled) {
  HWND control = impl_->Control(gadget);
  if (!control) return;
  // The window may be null, so the focus steps below test it; enabling and disabling work without
  // it.
  Window* window = impl_->FindWindowRecord(impl_->FindGadget(gadget)->window);
  // A disabled control loses the keyboard; enabled again, it takes it back
  // when nothing else has it (as after an operation that disabled it).
  if (disabled && window && GetFocus() == control) window->lastFocus = control;
  ::EnableWindow(control, !disabled);
  // This comes after EnableWindow because GiveBackFocus refuses a disabled control. The test for
  // the active frame keeps SetFocus from activating a window the operator has left.
  if (!disabled && window && window->lastFocus == control && GetActiveWindow() == window->frame)
    impl_->GiveBackFocus(*window, control);
}

void Toolkit::SetToolTip(int gadget, const std::string& text) {
  HWND control = impl_->Control(gadget);
  if (!control) return;
  Gadget& record = *impl_->FindGadget(gadget);
  Window* window = impl_->FindWindowRecord(record.window);
  if (!window) return;
  // One tip control serves the whole window and is made on first use. If making it fails, the
  // pointer stays null and the next call tries again.
  if (!window->toolTips) {
    window->toolTips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window->frame, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    if (!window->toolTips) return;
    if (impl_->font) SendMessageW(window->toolTips, WM_SETFONT, WPARAM(impl_->font), FALSE);
  }
  std::wstring wide = Widen(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND makes uId a control handle, and TTF_SUBCLASS lets the tip control watch that
  // control's mouse messages itself, so the message loop relays nothing.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window->frame;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  // lpszText wants a writable pointer, and wide has to live until TTM_ADDTOOLW returns.
  tool.lpszText = wide.data();
  // A tool is known by hwnd and uId together, so removing it first replaces an earlier tip instead
  // of adding a second one.
  SendMessageW(window->toolTips, TTM_DELTOOLW, 0, LPARAM(&tool));
  SendMessageW(window->toolTips, TTM_ADDTOOLW, 0, LPARAM(&tool));
  // The gadget's destructor needs both handles to take its tool out of the tip control.
  record.frame = window->frame;
  record.toolTips = window->toolTips;
}

}  // namespace toolkit
