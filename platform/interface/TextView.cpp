/*
 * Wraps a QPlainTextEdit as a view: text goes in and out as UTF-8, and the editing, wrapping and
 * scroll bar settings live in the edit itself rather than in fields here. Keys reach the edit when
 * TakesKey accepts them.
 */
#include "TextView.h"

#include "InterfacePrivate.h"

#include <QPlainTextEdit>

using namespace kalvo_interface;

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags, new QPlainTextEdit), fTextRect(textRect) {
  fEdit = static_cast<QPlainTextEdit*>(Widget());
  fEdit->setFrameShape(QFrame::NoFrame);
  // The bars stay off until a BScrollView asks for them with SetScrollBars.
  fEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void BTextView::SetText(const char* text) { fEdit->setPlainText(from_utf8(text)); }

const char* BTextView::Text() const {
  fText = fEdit->toPlainText().toStdString();
  return fText.c_str();
}

// Counts UTF-8 bytes, not characters: "é" adds 2.
int32 BTextView::TextLength() const { return int32(fEdit->toPlainText().toUtf8().size()); }

// Inserts at the cursor and replaces a selection.
void BTextView::Insert(const char* text) { fEdit->insertPlainText(from_utf8(text)); }

void BTextView::MakeEditable(bool editable) { fEdit->setReadOnly(!editable); }

bool BTextView::IsEditable() const { return !fEdit->isReadOnly(); }

void BTextView::MakeSelectable(bool selectable) {
  fEdit->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                            : Qt::NoTextInteraction);
  if (selectable && IsEditable()) fEdit->setTextInteractionFlags(Qt::TextEditorInteraction);
}

void BTextView::SetWordWrap(bool wrap) {
  fEdit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void BTextView::SetScrollBars(bool horizontal, bool vertical) {
  fEdit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  fEdit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool BTextView::TakesKey(const BMessage* keyDown) const {
  int32 raw = keyDown->GetInt32("raw_char", 0);
  // Read-only text has no use for Enter, so BView::KeyDown passes it on to the window.
  return raw != B_ESCAPE && raw != B_FUNCTION_KEY && (IsEditable() || raw != B_ENTER);
}
