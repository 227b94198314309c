// TKORDlgWin: a dialog window with a target, a message, the shortcut filter and its recorded
// thread priority: 15 while shown, 5 while hidden.
#pragma once

#include <KORWin.h>

#include <memory>

class TKORDlgView;

class TKORDlgWin : public TKORWin {
 public:
  TKORDlgWin(BRect frame, const char* title, window_type type, uint32 flags,
             uint32 workspaces = B_CURRENT_WORKSPACE);
  ~TKORDlgWin() override;

  void SetTarget(BHandler* target) { fTarget = target; }
  BHandler* Target() const { return fTarget; }
  // B_NO_INIT (and nothing changes) while no dialog view was added; else takes the message.
  status_t SetMessage(BMessage* message);
  BMessage* Message() const { return fMessage.get(); }
  // Sends message, or the stored one, to the target. B_NO_INIT without a target,
  // B_BAD_VALUE when there is no message to send.
  status_t Invoke(BMessage* message = nullptr);
  TKORDlgView* DialogView() const { return fDialogView; }

  void AddMainChild(TKORView* view) override;
  void KeyDown(BMessage* message) override;
  void MessageReceived(BMessage* message) override;
  void Show() override;
  void Hide() override;

 private:
  BHandler* fTarget = nullptr;
  std::unique_ptr<BMessage> fMessage;
  TKORDlgView* fDialogView = nullptr;
};
