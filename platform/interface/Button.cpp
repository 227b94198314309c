/*
 * Joins a BControl to a QPushButton. Both constructors hand a new widget to the base and then call
 * Connect(), which copies the control's state into the widget and routes its clicked signal to
 * Invoke(). Later label and value changes arrive through the LabelChanged() and ValueChanged()
 * hooks.
 */
#include "Button.h"

#include "InterfacePrivate.h"
#include "Window.h"

#include <QPushButton>

#include <cmath>

using namespace kalvo_interface;

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags, new QPushButton) {
  Connect();
}

BButton::BButton(BMessage* archive) : BControl(archive, new QPushButton) { Connect(); }

void BButton::Connect() {
  fButton = static_cast<QPushButton*>(Widget());
  // Otherwise Qt could make a button in a dialog the default just because it has focus.
  fButton->setAutoDefault(false);
  fButton->setFocusPolicy(Flags() & B_NAVIGABLE ? Qt::StrongFocus : Qt::ClickFocus);
  // The base constructors store label and value without calling the hooks, so they are pushed to
  // the widget here.
  LabelChanged();
  ValueChanged();
  fButton->setEnabled(IsEnabled());
  // With fButton as context, the connection ends when the widget is destroyed.
  QObject::connect(fButton, &QPushButton::clicked, fButton, [this] { Invoke(); });
}

BArchivable* BButton::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BButton")) return nullptr;
  return new BButton(archive);
}

status_t BButton::ValidateArchive(const BMessage* archive) { return BControl::ValidateArchive(archive); }

status_t BButton::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  AddClass(archive, "BButton");
  return BControl::Archive(archive, deep);
}

void BButton::MakeDefault(bool flag) {
  fDefault = flag;
  fButton->setDefault(flag);
  // SetDefaultButton() calls back into this method, so the window is told only while it names
  // another button. Clearing the flag does not tell the window.
  if (Window() != nullptr && flag && Window()->DefaultButton() != this) Window()->SetDefaultButton(this);
}

void BButton::GetPreferredSize(float* width, float* height) {
  QSize hint = fButton->sizeHint();
  // Qt counts pixels while a frame's width is one less: a hint of 75 becomes 74. Either pointer
  // may be null.
  if (width != nullptr) *width = float(hint.width() - 1);
  if (height != nullptr) *height = float(hint.height() - 1);
}

void BButton::ResizeToPreferred() {
  float w = 0;
  float h = 0;
  GetPreferredSize(&w, &h);
  ResizeTo(w, h);
}

void BButton::LabelChanged() { fButton->setText(literal_label(Label())); }

void BButton::ValueChanged() { fButton->setDown(Value() != 0); }

bool BButton::TakesKey(const BMessage* keyDown) const {
  // A message without "raw_char" reads as 0 and is not taken.
  return keyDown->GetInt32("raw_char", 0) == B_SPACE;
}
