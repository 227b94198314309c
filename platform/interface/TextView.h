// BTextView: a block of text, editable or read-only (QPlainTextEdit).
#pragma once

#include <View.h>

#include <string>

class QPlainTextEdit;

class BTextView : public BView {
 public:
  BTextView(BRect frame, const char* name, BRect textRect,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);

  void SetText(const char* text);
  // The pointer stays good until the next call, which refills fText.
  const char* Text() const;
  int32 TextLength() const;
  void Insert(const char* text);
  void MakeEditable(bool editable = true);
  bool IsEditable() const;
  void MakeSelectable(bool selectable = true);
  void SetWordWrap(bool wrap);
  // The rectangle is stored and handed back; the layout of the text does not depend on it.
  void SetTextRect(BRect rect) { fTextRect = rect; }
  BRect TextRect() const { return fTextRect; }
  // For BScrollView: scroll bars on the text itself.
  void SetScrollBars(bool horizontal, bool vertical);

 protected:
  bool TakesKey(const BMessage* keyDown) const override;

 private:
  // The same object as Widget(); ~BView deletes it.
  QPlainTextEdit* fEdit;
  BRect fTextRect;
  // Mutable because Text() is const and refills it.
  mutable std::string fText;
};
