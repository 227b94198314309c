/*
 * Turns a key press into a click, a toggle or a focus change on one of the dialog's controls.
 * ShortCutDown handles Enter itself and hands other keys to ApplyCharShortCut, which walks the
 * view tree and stops at the first label that matches. SetTargetToThis walks a tree the same way
 * to make its controls report to this view.
 */
#include "KORDlgView.h"

#include "UIHelpers.h"

#include <Button.h>
#include <CheckBox.h>
#include <MenuField.h>
#include <RadioButton.h>
#include <Window.h>

#include <cctype>

TKORDlgView::TKORDlgView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : TKORView(frame, name, resizingMode, flags) {
  SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

TKORDlgView::TKORDlgView(BMessage* archive) : TKORView(archive) {}

void TKORDlgView::ShortCutDown(int32 rawChar, int32 keyCode) {
  if (rawChar == B_ENTER) {
    if (Window() == nullptr) return;
    if (auto* focused = dynamic_cast<BButton*>(Window()->CurrentFocus())) {
      korval::click_button(focused);
    } else {
      korval::click_button(Window()->DefaultButton());
    }
    return;
  }
  ApplyCharShortCut(this, rawChar, keyCode);
}

namespace {
const char* label_of(BView* view) {
  if (auto* control = dynamic_cast<BControl*>(view)) return control->Label();
  if (auto* field = dynamic_cast<BMenuField*>(view)) return field->Label();
  return nullptr;
}
}  // namespace

bool TKORDlgView::ApplyCharShortCut(BView* parent, int32 rawChar, int32 keyCode) {
  if (parent == nullptr) return false;
  for (int32 i = 0; BView* child = parent->ChildAt(i); i++) {
    const char* label = label_of(child);
    // Only the label is lowered, so rawChar must come in lower case: "Save" answers to 's' but not
    // to 'S'. The cast keeps bytes from 0x80 up from reaching tolower as negative numbers.
    bool match = label != nullptr && label[0] != '\0' &&
                 std::tolower(static_cast<unsigned char>(label[0])) == rawChar;
    if (match) {
      if (auto* button = dynamic_cast<BButton*>(child)) {
        korval::click_button(button);
      } else if (auto* box = dynamic_cast<BCheckBox*>(child)) {
        box->MakeFocus(true);
        box->SetValue(box->Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
        // SetValue only changes the state; Invoke is what notifies the target, as a mouse click
        // would.
        box->Invoke();
      } else if (auto* radio = dynamic_cast<BRadioButton*>(child)) {
        radio->MakeFocus(true);
        radio->SetValue(B_CONTROL_ON);
        radio->Invoke();
      } else {
        // Other labelled controls, menu fields among them, only receive the focus.
        child->MakeFocus(true);
      }
      return true;
    }
    if (ApplyCharShortCut(child, rawChar, keyCode)) return true;
  }
  return false;
}

void TKORDlgView::SetTargetToThis(BView* view) {
  if (view == nullptr) return;
  if (auto* control = dynamic_cast<BControl*>(view)) control->SetTarget(this);
  for (int32 i = 0; BView* child = view->ChildAt(i); i++) SetTargetToThis(child);
}
