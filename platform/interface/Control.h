// BControl: a view with a label, a value and a message it sends when the user changes it.
//
// Invoke() sends the control's message with "when", "source" (the control) and "be:value"
// added. A control without a target when it is attached sends to its window.
#pragma once

#include <Invoker.h>
#include <View.h>

#include <string>

enum : int32 { B_CONTROL_OFF = 0, B_CONTROL_ON = 1 };

class BControl : public BView, public BInvoker {
 public:
  BControl(BRect frame, const char* name, const char* label, BMessage* message,
           uint32 resizingMode, uint32 flags);
  explicit BControl(BMessage* archive);
  ~BControl() override;

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // Adds "_label", "_msg" (the message), int32 "_val" and "_disabled" (when disabled).
  status_t Archive(BMessage* archive, bool deep = true) const override;

  void AttachedToWindow() override;
  virtual void SetLabel(const char* label);
  const char* Label() const { return fLabel.c_str(); }
  virtual void SetValue(int32 value);
  int32 Value() const { return fValue; }
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const { return fEnabled; }
  status_t Invoke(BMessage* message = nullptr) override;

 protected:
  BControl(BRect frame, const char* name, const char* label, BMessage* message,
           uint32 resizingMode, uint32 flags, QWidget* widget);
  BControl(BMessage* archive, QWidget* widget);
  // The Qt widget shows the label and value; called after each change.
  virtual void LabelChanged() {}
  virtual void ValueChanged() {}
  // The user changed the value in the widget: record it without touching the widget again.
  void SetValueFromWidget(int32 value) { fValue = value; }

 private:
  void InitControl(const char* label, BMessage* message);

  std::string fLabel;
  int32 fValue = 0;
  bool fEnabled = true;
};
