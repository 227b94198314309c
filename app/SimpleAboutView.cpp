/*
 * Stacks the page above the OK button and sizes the view around both. With the page's bottom at
 * 200 the button is placed at 215.
 */
#include "SimpleAboutView.h"

#include "AppInfoView.h"

#include <LLT.h>

#include <Button.h>
#include <Window.h>

namespace {
constexpr float BUTTON_GAP = 15;
constexpr float BOTTOM_GAP = 10;
}  // namespace

TSimpleAboutView::TSimpleAboutView(BRect frame, TAppInfoView* appInfo)
    : TKORAboutView(frame), fAppInfo(appInfo != nullptr ? appInfo : new TAppInfoView) {
  fAppInfo->MoveTo(0, 0);
  AddChild(fAppInfo);
  const BRect page = fAppInfo->Frame();
  AddButtonOK(page.bottom + BUTTON_GAP);
  ResizeTo(page.Width(), fButtonOK->Frame().bottom + BOTTOM_GAP);
  FitButtonOK();
}

void TSimpleAboutView::SetAppInfo(const char* name, const char* version, const char* rights) {
  fAppInfo->SetAppInfo(name, version, rights);
}

void TSimpleAboutView::SetLLTRef(TLLT* llt) {
  BWindow* window = Window();
  // A view outside a window needs no lock. If the lock fails, the window is going away and the old
  // text table stays.
  if (window != nullptr && !window->Lock()) return;
  fLLT = llt;
  if (llt != nullptr) {
    fButtonOK->SetLabel(llt->Text("About_Win_Button_OK"));
    FitButtonOK();
  }
  if (window != nullptr) window->Unlock();
}

std::string TSimpleAboutView::AppName() const { return fAppInfo->AppName(); }
