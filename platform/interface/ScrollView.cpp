/*
 * Builds a QFrame around a target view. The outer frame is worked out from the target's frame
 * before BView is constructed, then the target moves just inside the border and becomes a child.
 */
#include "ScrollView.h"

#include "TextView.h"

#include <QFrame>

namespace {
float border_width(border_style border) {
  return border == B_FANCY_BORDER ? 2 : border == B_PLAIN_BORDER ? 1 : 0;
}

// Grows the target's frame by the border and then by the bars: (0, 0, 99, 99) with a fancy border
// and a vertical bar becomes (-2, -2, 115, 101).
BRect outer_frame(BView* target, bool horizontal, bool vertical, border_style border) {
  BRect f = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
  float b = border_width(border);
  f.InsetBy(-b, -b);
  if (vertical) f.right += B_V_SCROLL_BAR_WIDTH;
  if (horizontal) f.bottom += B_H_SCROLL_BAR_HEIGHT;
  return f;
}
}  // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(outer_frame(target, horizontal, vertical, border), name, resizingMode, flags,
            new QFrame),
      fTarget(target) {
  auto* frame = static_cast<QFrame*>(Widget());
  frame->setFrameShape(border == B_NO_BORDER ? QFrame::NoFrame : QFrame::StyledPanel);
  frame->setFrameShadow(border == B_FANCY_BORDER ? QFrame::Sunken : QFrame::Plain);
  if (target == nullptr) return;
  float b = border_width(border);
  BRect inner = target->Frame();
  // From here on the target's frame counts from this view's corner, no longer from the outer
  // parent's.
  target->MoveTo(b, b);
  // The text scrolls itself: it takes the room of the bars too.
  if (auto* text = dynamic_cast<BTextView*>(target)) {
    text->ResizeTo(inner.Width() + (vertical ? B_V_SCROLL_BAR_WIDTH : 0),
                   inner.Height() + (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0));
    text->SetScrollBars(horizontal, vertical);
  }
  AddChild(target);
}
