// BRadioButton: one of several exclusive choices among its siblings, on QRadioButton.
#pragma once

#include <Control.h>

class QRadioButton;

class BRadioButton : public BControl {
 public:
  BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  explicit BRadioButton(BMessage* archive);

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  status_t Archive(BMessage* archive, bool deep = true) const override;
  // Turning one on turns its sibling radio buttons off.
  void SetValue(int32 value) override;

 protected:
  void LabelChanged() override;
  void ValueChanged() override;
  bool TakesKey(const BMessage* keyDown) const override;

 private:
  void Connect();
  QRadioButton* fRadio;
};
