// BCheckBox: a labelled on/off box on QCheckBox; the user's click toggles it and invokes.
#pragma once

#include <Control.h>

class QCheckBox;

class BCheckBox : public BControl {
 public:
  BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  explicit BCheckBox(BMessage* archive);

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  status_t Archive(BMessage* archive, bool deep = true) const override;

 protected:
  void LabelChanged() override;
  void ValueChanged() override;
  bool TakesKey(const BMessage* keyDown) const override;

 private:
  // The last step of both constructors: it fetches the widget, copies label, value and enabled
  // state into it, and only then connects the click.
  void Connect();
  // The same object as Widget(), kept under its Qt type; not set until Connect() runs.
  QCheckBox* fBox;
};
