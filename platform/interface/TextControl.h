// BTextControl: a label and a one-line text field (QLineEdit) right of the divider.
// Enter in the field, or leaving it after a change, invokes the control.
#pragma once

#include <Control.h>

class QLabel;
class QLineEdit;

class BTextControl : public BControl {
 public:
  BTextControl(BRect frame, const char* name, const char* label, const char* text,
               BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  explicit BTextControl(BMessage* archive);
  ~BTextControl() override;

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // Adds "_text" and "_divider".
  status_t Archive(BMessage* archive, bool deep = true) const override;

  virtual void SetText(const char* text);
  const char* Text() const;
  void SetDivider(float x);
  float Divider() const { return fDivider; }
  void SetEnabled(bool enabled) override;

 protected:
  void LabelChanged() override;
  void LayoutWidget() override;
  bool TakesKey(const BMessage* keyDown) const override;

 private:
  void Build(const char* text);
  QLabel* fLabelWidget = nullptr;
  QLineEdit* fEdit = nullptr;
  float fDivider = 0;
  mutable std::string fText;
  bool fModified = false;
};
