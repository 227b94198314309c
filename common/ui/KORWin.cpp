/*
 * Keeps a window alive when the user closes it, forwards keys to one main view and works out where
 * the window goes. MessageReceived hands B_KEY_DOWN to the virtual KeyDown, which dispatches it to
 * the view given to AddMainChild. Appear brings back a window that QuitRequested has hidden.
 */
#include "KORWin.h"

#include "KORView.h"

#include <Screen.h>

TKORWin::TKORWin(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspaces)
    : BWindow(frame, title, look, feel, flags | B_ASYNCHRONOUS_CONTROLS, workspaces) {}

TKORWin::TKORWin(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces)
    : BWindow(frame, title, type, flags | B_ASYNCHRONOUS_CONTROLS, workspaces) {}

void TKORWin::AddMainChild(TKORView* view) {
  fMainChild = view;
  AddChild(view);
}

void TKORWin::Appear() {
  if (IsHidden()) Show();
  else Activate(true);
}

void TKORWin::KeyDown(BMessage* message) {
  // The main view already had this key when it passed it on to the window.
  if (fMainChild != nullptr && KeySourceView() != fMainChild) DispatchMessage(message, fMainChild);
}

bool TKORWin::SetDeskBarTitle() { return true; }

void TKORWin::MessageReceived(BMessage* message) {
  if (message->what == B_KEY_DOWN) {
    KeyDown(message);
    return;
  }
  BWindow::MessageReceived(message);
}

bool TKORWin::QuitRequested() {
  if (CurrentMessage() == nullptr) return true;
  if (!IsHidden()) Hide();
  return false;
}

void TKORWin::WorkspaceActivated(int32, bool) { SetDeskBarTitle(); }

BPoint TKORWin::SetPos(bool usePoint, BPoint point) {
  BRect screen = BScreen(this).Frame();
  BRect bounds = Bounds();
  float x = 0;
  float y = 0;
  if (!usePoint) {
    x = (screen.right - bounds.Width()) * 0.5f;
    y = (screen.bottom - bounds.Height()) * 0.5f;
  } else {
    x = point.x;
    y = point.y;
    // With screen.right 1919 and a width of 400, an x of 1600 would end at 2000, beyond 1914, so x
    // becomes 1514.
    if (x + bounds.Width() > screen.right - 5) x = screen.right - bounds.Width() - 5;
    if (y + bounds.Height() > screen.bottom - 5) y = screen.bottom - bounds.Height() - 5;
    // These checks come last so that a window larger than the screen keeps its top left corner
    // visible.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
  }
  MoveTo(x, y);
  return BPoint(x, y);
}
