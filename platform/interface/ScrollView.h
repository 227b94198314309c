// BScrollView: a frame around a target view with scroll bars. The target keeps its place
// inside the frame; a text view scrolls with its own bars in the room the frame adds.
#pragma once

#include <View.h>

constexpr float B_V_SCROLL_BAR_WIDTH = 14;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14;

class QFrame;

class BScrollView : public BView {
 public:
  BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = 0, bool horizontal = false, bool vertical = false,
              border_style border = B_FANCY_BORDER);
  BView* Target() const { return fTarget; }

 private:
  BView* fTarget;
};
