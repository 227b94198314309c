/*
 * Adds shortcut keys and a stored message with its target to a window. A key press goes through
 * the base window first and then to the dialog view's shortcuts. AddMainChild has to come before
 * SetMessage, which stores nothing without a dialog view.
 */
#include "KORDlgWin.h"

#include "KORDlgView.h"
#include "SCFilter.h"

#include <Messenger.h>

TKORDlgWin::TKORDlgWin(BRect frame, const char* title, window_type type, uint32 flags,
                       uint32 workspaces)
    : TKORWin(frame, title, type, flags, workspaces) {
  AddCommonFilter(new TSCFilter(nullptr));
}

TKORDlgWin::~TKORDlgWin() = default;

status_t TKORDlgWin::SetMessage(BMessage* message) {
  if (fDialogView == nullptr) return B_NO_INIT;
  // After the refusal above, the message still belongs to the caller.
  fMessage.reset(message);
  return B_OK;
}

status_t TKORDlgWin::Invoke(BMessage* message) {
  if (fTarget == nullptr) return B_NO_INIT;
  BMessage* toSend = message != nullptr ? message : fMessage.get();
  if (toSend == nullptr) return B_BAD_VALUE;
  BMessenger messenger(fTarget);
  status_t status = messenger.SendMessage(toSend);
  return status == B_OK ? B_OK : status;
}

void TKORDlgWin::AddMainChild(TKORView* view) {
  // A view of another class is still added below, but fDialogView becomes null and the shortcuts
  // stay off.
  fDialogView = dynamic_cast<TKORDlgView*>(view);
  TKORWin::AddMainChild(view);
}

void TKORDlgWin::KeyDown(BMessage* message) {
  TKORWin::KeyDown(message);
  if (fDialogView != nullptr)
    fDialogView->ShortCutDown(message->GetInt32("raw_char", 0), message->GetInt32("key", 0));
}

void TKORDlgWin::MessageReceived(BMessage* message) {
  if (message->what == B_KEY_DOWN) {
    KeyDown(message);
    return;
  }
  TKORWin::MessageReceived(message);
}

void TKORDlgWin::Show() {
  SetPriority(B_DISPLAY_PRIORITY_VALUE);
  TKORWin::Show();
}

void TKORDlgWin::Hide() {
  TKORWin::Hide();
  SetPriority(B_LOW_PRIORITY_VALUE);
}
