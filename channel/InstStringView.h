// TStringView: the instrument field of a channel row. It keeps the panel colour when the
// row lights up, hands clicks on to its row (which opens the instrument menu), and shows
// its whole text as a tooltip when the text is wider than the field.
#pragma once

#include <StringView.h>

class TStringView : public BStringView {
 public:
  // Point size of the field's text: "Original (Acoustic Grand Piano)" fits the 170-pixel
  // field in English at this size; longer Japanese texts fall back on the tooltip.
  static constexpr float FIELD_FONT_SIZE = 7.5;

  TStringView(BRect frame, const char* name, const char* text,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
  ~TStringView() override;

  void AttachedToWindow() override;
  void MouseDown(BPoint where) override;

  // SetText that also renews the tooltip.
  void SetFieldText(const char* text);
  bool TextFits() const;
  const char* ToolTip() const;

 private:
  std::string fToolTip;
};
