/*
 * Builds the window around one view and ties a port manager to that view. The first Show starts
 * the manager, and hiding the window leaves it running. The destructor stops it and waits for it
 * before the window goes.
 */
#include "IAPWin.h"

#include "IAPPortManager.h"
#include "IAPView.h"

TIAPWin::TIAPWin(BRect frame)
    : TKORDlgWin(frame, TITLE, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE,
                 B_CURRENT_WORKSPACE) {
  BRect bounds = frame;
  bounds.OffsetTo(0, 0);
  fView = new TIAPView(bounds);
  ResizeTo(fView->Bounds().Width(), fView->Bounds().Height());
  AddMainChild(fView);
}

TIAPWin::~TIAPWin() {
  if (fPortManager != nullptr) {
    fPortManager->Terminate();
    fPortManager->PreventBlocking();
    fPortManager->Wait();
    fPortManager.reset();
  }
}

void TIAPWin::Show() {
  TKORDlgWin::Show();
  if (fPortManager != nullptr) return;
  fPortManager = std::make_unique<TIAPPortManager>(BMessenger(fView));
  fPortManager->Resume();
}

port_id TIAPWin::Port() const {
  if (fPortManager == nullptr) return TIAPPortManager::PORT_NOT_MADE;
  // A thread that could not be made never makes the port either.
  if (fPortManager->Thread() < 0) return TIAPPortManager::PORT_FAILED;
  return fPortManager->Port();
}

bool TIAPWin::QuitRequested() {
  // Set only while a message is being dispatched, so a direct call skips the hiding and the reset.
  if (CurrentMessage() != nullptr) {
    if (!IsHidden()) Hide();
    fView->SetComponents(0);
  }
  return TKORDlgWin::QuitRequested();
}
