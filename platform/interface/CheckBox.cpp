/*
 * Keeps a BControl value and a QCheckBox in step in both directions. A click is recorded in the
 * control and then invokes it, while a value set from code goes through ValueChanged() to the
 * widget and invokes nothing. Connect() must run in each constructor, after the base has stored
 * the label and value.
 */
#include "CheckBox.h"

#include "InterfacePrivate.h"

#include <QCheckBox>

using namespace kalvo_interface;

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags, new QCheckBox) {
  Connect();
}

BCheckBox::BCheckBox(BMessage* archive) : BControl(archive, new QCheckBox) { Connect(); }

void BCheckBox::Connect() {
  fBox = static_cast<QCheckBox*>(Widget());
  // The layouts give a box 20 pixels beside its label; Qt's default spacing needs more.
  fBox->setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
  fBox->setFocusPolicy(Flags() & B_NAVIGABLE ? Qt::StrongFocus : Qt::ClickFocus);
  LabelChanged();
  ValueChanged();
  fBox->setEnabled(IsEnabled());
  QObject::connect(fBox, &QCheckBox::clicked, fBox, [this](bool checked) {
    // Qt has already toggled the box, so only the stored value is updated. This comes before
    // Invoke(), which puts the value into the message as "be:value".
    SetValueFromWidget(checked ? B_CONTROL_ON : B_CONTROL_OFF);
    Invoke();
  });
}

BArchivable* BCheckBox::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BCheckBox")) return nullptr;
  return new BCheckBox(archive);
}

status_t BCheckBox::ValidateArchive(const BMessage* archive) {
  return BControl::ValidateArchive(archive);
}

status_t BCheckBox::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  AddClass(archive, "BCheckBox");
  return BControl::Archive(archive, deep);
}


void BCheckBox::LabelChanged() { fBox->setText(literal_label(Label())); }

void BCheckBox::ValueChanged() {
  // setChecked() emits toggled() when the state changes; the blocker keeps a change made by code
  // from looking like the user's.
  QSignalBlocker block(fBox);
  // Any value other than 0 shows as checked.
  fBox->setChecked(Value() != B_CONTROL_OFF);
}

bool BCheckBox::TakesKey(const BMessage* keyDown) const {
  return keyDown->GetInt32("raw_char", 0) == B_SPACE;
}
