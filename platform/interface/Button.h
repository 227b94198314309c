// BButton: a push button on QPushButton. Its value is 1 while it shows pressed.
#pragma once

#include <Control.h>

class QPushButton;

class BButton : public BControl {
 public:
  BButton(BRect frame, const char* name, const char* label, BMessage* message,
          uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
          uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  explicit BButton(BMessage* archive);

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  status_t Archive(BMessage* archive, bool deep = true) const override;

  // The button Enter presses; BWindow::SetDefaultButton calls it.
  virtual void MakeDefault(bool flag);
  bool IsDefault() const { return fDefault; }
  virtual void GetPreferredSize(float* width, float* height);
  void ResizeToPreferred();

 protected:
  void LabelChanged() override;
  void ValueChanged() override;
  bool TakesKey(const BMessage* keyDown) const override;

 private:
  void Connect();
  QPushButton* fButton;
  bool fDefault = false;
};
