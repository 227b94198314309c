/*
 * Puts a QLabel and a QLineEdit side by side in a plain widget and turns edits into Invoke calls.
 * fModified records a change by the user that has not been reported yet: typing sets it, and
 * Enter, leaving the field or SetText clears it. Both constructors set fDivider and then call
 * Build, which lays out with it.
 */
#include "TextControl.h"

#include "InterfacePrivate.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

using namespace kalvo_interface;

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags, new QWidget) {
  // The label gets its text width plus a gap of 5; without a label the field starts at 0.
  fDivider = label != nullptr && *label != '\0' ? StringWidth(label) + 5 : 0;
  Build(text);
}

BTextControl::BTextControl(BMessage* archive) : BControl(archive, new QWidget) {
  fDivider = archive != nullptr ? archive->GetFloat("_divider", 0) : 0;
  Build(archive != nullptr ? archive->GetString("_text", "") : "");
}

BTextControl::~BTextControl() {
  // The field may report a finished edit while it is destroyed.
  QObject::disconnect(fEdit, nullptr, nullptr, nullptr);
}

void BTextControl::Build(const char* text) {
  fLabelWidget = new QLabel(Widget());
  fLabelWidget->setTextFormat(Qt::PlainText);
  fEdit = new QLineEdit(Widget());
  fEdit->setText(from_utf8(text));
  // MakeFocus and ReinjectKey follow the focus proxy, so focus and keys reach the line edit.
  Widget()->setFocusProxy(fEdit);
  LabelChanged();
  // A layout run by a base constructor cannot reach this class's LayoutWidget, so it is called
  // here once both widgets exist.
  LayoutWidget();
  QObject::connect(fEdit, &QLineEdit::textEdited, fEdit, [this] { fModified = true; });
  QObject::connect(fEdit, &QLineEdit::returnPressed, fEdit, [this] {
    // Qt sends editingFinished right after returnPressed; clearing the flag first keeps Enter from
    // invoking twice.
    fModified = false;
    Invoke();
  });
  QObject::connect(fEdit, &QLineEdit::editingFinished, fEdit, [this] {
    if (!fModified) return;
    fModified = false;
    Invoke();
  });
}

BArchivable* BTextControl::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BTextControl")) return nullptr;
  return new BTextControl(archive);
}

status_t BTextControl::ValidateArchive(const BMessage* archive) {
  status_t status = BControl::ValidateArchive(archive);
  if (status != B_OK) return status;
  type_code type = 0;
  int32 count = 0;
  if (archive->GetInfo("_text", &type, &count) == B_OK && type != B_STRING_TYPE) return B_BAD_TYPE;
  if (archive->GetInfo("_divider", &type, &count) == B_OK && type != B_FLOAT_TYPE) return B_BAD_TYPE;
  return B_OK;
}

status_t BTextControl::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  AddClass(archive, "BTextControl");
  status_t status = BControl::Archive(archive, deep);
  if (status == B_OK) status = archive->AddString("_text", Text());
  if (status == B_OK) status = archive->AddFloat("_divider", fDivider);
  return status;
}

void BTextControl::SetText(const char* text) {
  QSignalBlocker block(fEdit);
  fEdit->setText(from_utf8(text));
  fModified = false;
}

const char* BTextControl::Text() const {
  // The copy in fText keeps the returned pointer good until the next call of Text.
  fText = fEdit->text().toStdString();
  return fText.c_str();
}

void BTextControl::SetDivider(float x) {
  fDivider = x < 0 ? 0 : x;
  LayoutWidget();
}

void BTextControl::SetEnabled(bool enabled) {
  BControl::SetEnabled(enabled);
  fEdit->setEnabled(enabled);
}

void BTextControl::LabelChanged() {
  if (fLabelWidget != nullptr) fLabelWidget->setText(from_utf8(Label()));
}

void BTextControl::LayoutWidget() {
  if (fEdit == nullptr) return;
  int w = Widget()->width();
  int h = Widget()->height();
  // The divider may come from an archive of another program: keep it inside the field.
  const float d = std::isfinite(fDivider) ? std::clamp(fDivider, 0.0f, float(w)) : 0.0f;
  // Rounds to the nearest pixel. In a field 200 wide a divider of 250 is laid out at 200 and
  // leaves the edit no width; fDivider itself keeps 250.
  int divider = int(d + 0.5f);
  fLabelWidget->setGeometry(0, 0, divider, h);
  fLabelWidget->setVisible(divider > 0);
  fEdit->setGeometry(divider, 0, w - divider > 0 ? w - divider : 0, h);
}

bool BTextControl::TakesKey(const BMessage* keyDown) const {
  int32 raw = keyDown->GetInt32("raw_char", 0);
  // Escape and function keys are left to the window.
  return raw != B_ESCAPE && raw != B_FUNCTION_KEY;
}
