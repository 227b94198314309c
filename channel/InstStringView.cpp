/*
 * Shows a row's instrument text, shrunk to fit, and passes presses to the parent in the parent's
 * coordinates.
 */
#include "InstStringView.h"

#include <QString>
#include <QWidget>

TStringView::TStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BStringView(frame, name, text, resizingMode, flags) {
  SetFieldText(text);
}

TStringView::~TStringView() = default;

void TStringView::AttachedToWindow() {
  BStringView::AttachedToWindow();
  SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

void TStringView::MouseDown(BPoint where) {
  BStringView::MouseDown(where);
  if (Parent() != nullptr) Parent()->MouseDown(ConvertToParent(where));
}

// Frames are inclusive, so a Width() of 169 holds 170 pixels.
bool TStringView::TextFits() const { return StringWidth(Text()) <= Bounds().Width() + 1; }

void TStringView::SetFieldText(const char* text) {
  SetText(text);
  // Starts from the full size each time, so a short text after a long one grows back; the steps
  // are 7.5, 7, 6.5 and 6.
  SetFontSize(FIELD_FONT_SIZE);
  while (!TextFits() && FontSize() > MIN_FIELD_FONT_SIZE) SetFontSize(FontSize() - 0.5f);
  fToolTip = TextFits() ? "" : Text();
  Widget()->setToolTip(QString::fromStdString(fToolTip));
}

const char* TStringView::ToolTip() const { return fToolTip.c_str(); }
