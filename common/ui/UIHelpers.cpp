/*
 * Fits controls to their current text and brings windows back from the right and bottom screen
 * edges. The width helpers measure, round up and add a fixed margin, so a fractional text width is
 * not cut off. They hold no state.
 */
#include "UIHelpers.h"

#include <Button.h>
#include <CheckBox.h>
#include <FilePanel.h>
#include <MenuField.h>
#include <OS.h>
#include <RadioButton.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <Window.h>

#include <QWidget>

#include <cmath>

namespace korval {

void click_button(BButton* button) {
  if (button == nullptr) return;
  button->SetValue(1);
  // Paints the pressed look at once; a queued update would wait for the event loop, which the
  // snooze keeps from running on this thread.
  button->Widget()->repaint();
  snooze(50000);
  button->SetValue(0);
  button->Invoke();
}

void adjust_txtctrl_width(BTextControl* control) {
  if (control == nullptr) return;
  // A label 40.3 wide puts the divider at 41 + 2 = 43.
  control->SetDivider(std::ceil(control->StringWidth(control->Label())) + 2);
}

void adjust_mfield_width(BMenuField* field) {
  if (field == nullptr) return;
  field->SetDivider(std::ceil(field->StringWidth(field->Label())) + 2);
}

void adjust_strview_width(BStringView* view) {
  if (view == nullptr) return;
  view->ResizeTo(std::ceil(view->StringWidth(view->Text())) + 2, view->Bounds().Height());
}

void adjust_cbox_width(BCheckBox* box) {
  if (box == nullptr) return;
  box->ResizeTo(std::ceil(box->StringWidth(box->Label())) + 20 + 2, box->Bounds().Height());
}

void adjust_rbutton_width(BRadioButton* button) {
  if (button == nullptr) return;
  button->ResizeTo(std::ceil(button->StringWidth(button->Label())) + 20 + 2,
                   button->Bounds().Height());
}

void adjust_button_width(BButton* button) {
  if (button == nullptr) return;
  float width = 0;
  float height = 0;
  button->GetPreferredSize(&width, &height);
  button->ResizeTo(std::ceil(width), button->Bounds().Height());
}

BRect move_window_into_screen(BWindow* window) {
  if (window == nullptr) return BRect();
  BRect screen = BScreen(window).Frame();
  BRect frame = window->Frame();
  BRect result = frame;
  float width = frame.Width();
  float height = frame.Height();
  // Each axis moves only when its far edge passes the margin. With screen.right 1919, a frame from
  // 1800 to 2100 is 300 wide and goes to 1919 - 300 - 5 = 1614. If the window is wider than the
  // screen, the left edge is held at 5 and the right one sticks out.
  if (frame.right > screen.right - 5) {
    result.left = screen.right - width - 5;
    if (result.left < 5) result.left = 5;
  }
  if (frame.bottom > screen.bottom - 5) {
    result.top = screen.bottom - height - 5;
    if (result.top < 24) result.top = 24;  // room for the window's title bar
  }
  window->MoveTo(result.left, result.top);
  return result;
}

bool set_file_panel_priority(BFilePanel* panel, int32 priority) {
  if (panel == nullptr || panel->Window() == nullptr) return false;
  panel->Window()->SetPriority(priority);
  return true;
}

}  // namespace korval
