/*
 * Shows a radio button through a QRadioButton and switches its siblings off when it goes on. A
 * click and a call from code both pass through SetValue, which stores the value, copies it to the
 * widget and then visits the parent's other children. A click then invokes the control's message
 * as well.
 */
#include "RadioButton.h"

#include "InterfacePrivate.h"

#include <QRadioButton>

using namespace kalvo_interface;

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags, new QRadioButton) {
  Connect();
}

BRadioButton::BRadioButton(BMessage* archive) : BControl(archive, new QRadioButton) { Connect(); }

void BRadioButton::Connect() {
  fRadio = static_cast<QRadioButton*>(Widget());
  // Exclusivity is kept here, over the view tree, not by Qt's widget parents.
  fRadio->setAutoExclusive(false);
  // The layouts give a box 20 pixels beside its label; Qt's default spacing needs more.
  fRadio->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
  fRadio->setFocusPolicy(Flags() & B_NAVIGABLE ? Qt::StrongFocus : Qt::ClickFocus);
  // The base constructor cannot reach these overrides, so text and state are copied to the widget
  // here.
  LabelChanged();
  ValueChanged();
  QObject::connect(fRadio, &QRadioButton::clicked, fRadio, [this](bool) {
    // Without auto-exclusion Qt unchecks a button that is clicked while on; setting it on again
    // restores the mark.
    SetValue(B_CONTROL_ON);
    Invoke();
  });
}

BArchivable* BRadioButton::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BRadioButton")) return nullptr;
  return new BRadioButton(archive);
}

status_t BRadioButton::ValidateArchive(const BMessage* archive) {
  return BControl::ValidateArchive(archive);
}

status_t BRadioButton::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  AddClass(archive, "BRadioButton");
  return BControl::Archive(archive, deep);
}

void BRadioButton::SetValue(int32 value) {
  value = value != 0 ? B_CONTROL_ON : B_CONTROL_OFF;
  BControl::SetValue(value);
  ValueChanged();
  if (value == B_CONTROL_OFF || Parent() == nullptr) return;
  // Only direct children of the same parent count. Siblings get B_CONTROL_OFF, which returns above
  // this loop, so the calls go no deeper.
  for (int32 i = 0; BView* sibling = Parent()->ChildAt(i); i++) {
    if (sibling == this) continue;
    if (auto* radio = dynamic_cast<BRadioButton*>(sibling)) radio->SetValue(B_CONTROL_OFF);
  }
}

void BRadioButton::LabelChanged() { fRadio->setText(literal_label(Label())); }

void BRadioButton::ValueChanged() {
  // Keeps setChecked from emitting toggled for a change made by code.
  QSignalBlocker block(fRadio);
  fRadio->setChecked(Value() != B_CONTROL_OFF);
}

bool BRadioButton::TakesKey(const BMessage* keyDown) const {
  return keyDown->GetInt32("raw_char", 0) == B_SPACE;
}
