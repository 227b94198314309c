/*
 * Supplies the OK button and the closing behaviour that the about views share. A derived view
 * calls AddButtonOK once it knows where its page ends, and FitButtonOK after each change of label
 * or width. The button's wiring waits until the view is in a window; the hooks there accept a view
 * without a button.
 */
#include "KORAboutView.h"

#include <UIHelpers.h>

#include <Button.h>
#include <Window.h>

#include <algorithm>

namespace {
constexpr float BUTTON_WIDTH = 80;
constexpr float BUTTON_HEIGHT = 24;
}  // namespace

TKORAboutView::TKORAboutView(BRect frame)
    : TKORDlgView(frame, "AboutView", B_FOLLOW_ALL, B_WILL_DRAW) {
  SetViewColor(216, 216, 216);
}

void TKORAboutView::SetAppInfo(const char*, const char*, const char*) {}

void TKORAboutView::SetLLTRef(TLLT* llt) { fLLT = llt; }

std::string TKORAboutView::AppName() const { return ""; }

void TKORAboutView::ButtonOKClicked() {
  // Hide calls nest in the Be API, so hiding a hidden window again would take an extra Show to
  // bring it back.
  if (Window() != nullptr && !Window()->IsHidden()) Window()->Hide();
}

void TKORAboutView::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_OK:
    case MSG_CANCEL:
      ButtonOKClicked();
      break;
    default:
      TKORDlgView::MessageReceived(message);
  }
}

void TKORAboutView::AttachedToWindow() {
  TKORDlgView::AttachedToWindow();
  if (fButtonOK != nullptr) Window()->SetDefaultButton(fButtonOK);
}

void TKORAboutView::AllAttached() {
  TKORDlgView::AllAttached();
  if (fButtonOK == nullptr) return;
  fButtonOK->MakeFocus(true);
  // A control otherwise sends to its window; this brings MSG_OK straight to the view.
  fButtonOK->SetTarget(this);
}

void TKORAboutView::ShortCutDown(int32 rawChar, int32 keyCode) {
  TKORDlgView::ShortCutDown(rawChar, keyCode);
}

void TKORAboutView::AddButtonOK(float top) {
  // Rectangle edges are inclusive, so a button 80 pixels wide runs from 0 to 79, hence the - 1.
  fButtonOK = new BButton(BRect(0, top, BUTTON_WIDTH - 1, top + BUTTON_HEIGHT - 1), "ButtonOK",
                          "OK", new BMessage(MSG_OK));
  float width = 0;
  float height = 0;
  fButtonOK->GetPreferredSize(&width, &height);
  // Only the height follows the preferred size here; FitButtonOK sets the width.
  fButtonOK->ResizeTo(fButtonOK->Bounds().Width(), std::max(height, BUTTON_HEIGHT - 1));
  AddChild(fButtonOK);
  FitButtonOK();
}

void TKORAboutView::FitButtonOK() {
  if (fButtonOK == nullptr) return;
  korval::adjust_button_width(fButtonOK);
  const float width = std::max(fButtonOK->Bounds().Width(), BUTTON_WIDTH - 1);
  fButtonOK->ResizeTo(width, fButtonOK->Bounds().Height());
  // Cut to a whole pixel: a view 320 wide and a button 79 wide give 120.5, so the button goes to
  // 120.
  fButtonOK->MoveTo(float(int((Bounds().Width() - width) / 2)), fButtonOK->Frame().top);
}
