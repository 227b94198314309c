// TStringView: the instrument field of a channel row. It keeps the panel colour when the
// row lights up, hands clicks on to its row (which opens the instrument menu), draws a text
// too wide for the field in a smaller size, and shows the whole text as a tooltip when even
// the smallest size is too wide.
#pragma once

#include <StringView.h>

class TStringView : public BStringView {
 public:
  // Point size of the field's text: "Original (Acoustic Grand Piano)" fits the 170-pixel
  // field in English at this size.
  static constexpr float FIELD_FONT_SIZE = 7.5;
  // The smallest size a wider text is drawn in, by half points: the built-in Japanese (full
  // width, one em a character) fits at it in every form, "ランダム（固定）" and a voice included.
  static constexpr float MIN_FIELD_FONT_SIZE = 6;

  TStringView(BRect frame, const char* name, const char* text,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
  ~TStringView() override;

  void AttachedToWindow() override;
  void MouseDown(BPoint where) override;

  // SetText that also picks the size and renews the tooltip.
  void SetFieldText(const char* text);
  bool TextFits() const;
  const char* ToolTip() const;

 private:
  std::string fToolTip;
};
