// TIAPView: the main view of the common preferences window. It shows one row per shared
// item, in the order the items arrived (each application's items in name order), above the
// Default, Cancel and OK buttons.
//
// Rows are rebuilt from archives that applications send through the window's port. An
// 'iacr' field is taken whole or not at all: a row is added only when its current value, and
// its default when one is sent, are '_ipc' value messages of that item that build a plain
// view of that name from the platform's own classes. Anything else leaves no trace.
//
// Item store: one message field per item, three '_ipc' value messages each, every one merged
// with the deep archive of the row for that value:
//   [0] committed: the value when the item arrived, or at the last OK
//   [1] current: the value shown and last broadcast
//   [2] default
// Every change is broadcast at once to all running applications; OK only commits. Runs on
// the window's thread.
#pragma once

#include <KORDlgView.h>

#include <Message.h>

class BButton;

class TIAPView : public TKORDlgView {
 public:
  static constexpr uint32 MSG_DEFAULT = '_dfl';
  static constexpr uint32 MSG_CANCEL = '_cnc';
  static constexpr uint32 MSG_OK = 0x005F6F6B;  // '_ok' in three characters
  // No more rows than this; a window of more would not fit on any screen.
  static constexpr int32 MAX_ROWS = 64;

  explicit TIAPView(BRect frame);

  void AttachedToWindow() override;
  void MessageReceived(BMessage* message) override;

  // A row built from the archive, at (10, y), its controls reporting here; null when the
  // archive does not build a view.
  BView* AddComponent(const BMessage& archive, float y);
  void IAPAddComponentsRqtd(BMessage* request);
  void IAPActivateWindowRqtd();
  void IAPControlChanged(BMessage* message);
  // Shows the values of `index` (0 committed, 2 default) in every row and broadcasts them.
  void SetComponents(int32 index);
  void ButtonDefaultClicked();
  void ButtonCancelClicked();
  void ButtonOKClicked();
  // Broadcasts to every running application.
  void SendMessage(BMessage* message);

  // The row of an item, or null.
  BView* Row(const char* name) const;
  const BMessage& ItemStore() const { return fItems; }
  BView* ButtonContainer() const { return fButtonContainer; }

 private:
  BButton* fCancel = nullptr;
  BButton* fDefault = nullptr;
  BButton* fOK = nullptr;
  BMessage fItems;
  BView* fButtonContainer = nullptr;
  BView* fLastRow = nullptr;
};
