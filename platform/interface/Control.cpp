/*
 * Holds the label, value and enabled state that the concrete controls share, and stores them in
 * archives. SetLabel() and SetValue() record a change and then call a hook through which a derived
 * class updates its widget. The constructors call no hooks, so derived classes must copy the
 * initial state themselves. Invoke() sends a copy of the message with the current value added.
 */
#include "Control.h"

#include "Window.h"

#include <QWidget>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags) {
  InitControl(label, message);
}

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags, QWidget* widget)
    : BView(frame, name, resizingMode, flags, widget) {
  InitControl(label, message);
}

BControl::BControl(BMessage* archive) : BControl(archive, nullptr) {}

BControl::BControl(BMessage* archive, QWidget* widget) : BView(archive, widget) {
  BMessage* message = nullptr;
  BMessage stored;
  // Without a stored message the control has none, and Invoke() with no argument then returns
  // B_BAD_VALUE.
  if (archive != nullptr && archive->FindMessage("_msg", &stored) == B_OK)
    message = new BMessage(stored);
  InitControl(archive != nullptr ? archive->GetString("_label", "") : "", message);
  if (archive != nullptr) {
    // Set directly because a virtual call made here would not reach the derived class; its
    // constructor reads the value and enabled state afterwards.
    fValue = archive->GetInt32("_val", 0);
    fEnabled = !archive->GetBool("_disabled", false);
  }
}

void BControl::InitControl(const char* label, BMessage* message) {
  fLabel = label != nullptr ? label : "";
  SetMessage(message);
  SetInvokeSource(this);
}

BControl::~BControl() = default;

BArchivable* BControl::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BControl")) return nullptr;
  return new BControl(archive);
}

status_t BControl::ValidateArchive(const BMessage* archive) {
  status_t status = BView::ValidateArchive(archive);
  if (status != B_OK) return status;
  type_code type = 0;
  int32 count = 0;
  // Each field may be missing, but one that is present must have the type that the archive
  // constructor reads.
  if (archive->GetInfo("_label", &type, &count) == B_OK && type != B_STRING_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_msg", &type, &count) == B_OK && type != B_MESSAGE_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_val", &type, &count) == B_OK && type != B_INT32_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_disabled", &type, &count) == B_OK && type != B_BOOL_TYPE) return B_BAD_TYPE;
  return B_OK;
}

status_t BControl::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  AddClass(archive, "BControl");
  status_t status = BView::Archive(archive, deep);
  if (status == B_OK) status = archive->AddString("_label", fLabel);
  if (status == B_OK && Message() != nullptr) status = archive->AddMessage("_msg", Message());
  if (status == B_OK) status = archive->AddInt32("_val", fValue);
  // Written only when disabled; the constructor takes a missing field as enabled.
  if (status == B_OK && !fEnabled) status = archive->AddBool("_disabled", true);
  return status;
}

void BControl::AttachedToWindow() {
  // A target chosen before attaching is kept; the window is only the fallback.
  if (Target() == nullptr && !Messenger().IsValid()) SetTarget(Window());
  BView::AttachedToWindow();
}

void BControl::SetLabel(const char* label) {
  std::string text = label != nullptr ? label : "";
  // An unchanged label does not reach the hook. A null label counts as an empty one.
  if (text == fLabel) return;
  fLabel = text;
  LabelChanged();
}

void BControl::SetValue(int32 value) {
  // The hook runs only on a real change, so a hook that sets the same value again does not
  // recurse.
  if (value == fValue) return;
  fValue = value;
  ValueChanged();
}

void BControl::SetEnabled(bool enabled) {
  fEnabled = enabled;
  // There is no test for an unchanged state here: the widget is told each time.
  Widget()->setEnabled(enabled);
}

status_t BControl::Invoke(BMessage* message) {
  if (message == nullptr && Message() == nullptr) return B_BAD_VALUE;
  // A message passed in takes precedence over the control's own. Working on a copy matters because
  // AddInt32() appends: on the stored message, a second call would leave two "be:value" entries.
  BMessage copy(message != nullptr ? *message : *Message());
  copy.AddInt32("be:value", fValue);
  return BInvoker::Invoke(&copy);
}
