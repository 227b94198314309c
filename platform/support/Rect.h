// A rectangle given by its edges, both inclusive: a rect from 0 to 9 is 10 pixels wide
// and Width() answers 9. Frames of views are in their parent's coordinates.
#pragma once

#include "Point.h"

#include <algorithm>

// Does the edge arithmetic of rectangles: moving, insetting, testing and combining them. No method
// reorders or refuses swapped edges, so a result can have its right edge left of its left one;
// IsValid answers false for that, as it does for a default rect, whose right is -1. Methods ending
// in Copy return a new rect, while their namesakes change this one.
class BRect {
 public:
  float left = 0;
  float top = 0;
  float right = -1;
  float bottom = -1;

  constexpr BRect() = default;
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr BRect(BPoint lt, BPoint rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}

  void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }
  constexpr float Width() const { return right - left; }
  constexpr float Height() const { return bottom - top; }
  // Adding 0.5 before the cast rounds to the nearest whole number: 8.6 becomes 9.1, then 9.
  constexpr int32_t IntegerWidth() const { return int32_t(right - left + 0.5f); }
  constexpr int32_t IntegerHeight() const { return int32_t(bottom - top + 0.5f); }
  constexpr bool IsValid() const { return left <= right && top <= bottom; }
  constexpr BPoint LeftTop() const { return {left, top}; }
  constexpr BPoint RightBottom() const { return {right, bottom}; }
  constexpr BPoint LeftBottom() const { return {left, bottom}; }
  constexpr BPoint RightTop() const { return {right, top}; }

  void OffsetBy(float dx, float dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void OffsetBy(BPoint d) { OffsetBy(d.x, d.y); }
  void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
  void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
  void InsetBy(float dx, float dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
  constexpr BRect OffsetByCopy(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr BRect InsetByCopy(float dx, float dy) const { return {left + dx, top + dy, right - dx, bottom - dy}; }

  constexpr bool Contains(BPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  constexpr bool Contains(const BRect& r) const {
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
  }
  constexpr bool Intersects(const BRect& r) const {
    // Edges are inclusive, so a shared edge counts as overlap: 0 to 9 meets 9 to 20, but not 10 to
    // 20.
    return IsValid() && r.IsValid() && !(r.right < left || r.left > right || r.bottom < top || r.top > bottom);
  }
  // Rects that lie apart give an invalid rect: 0 to 9 and 20 to 29 give left 20 and right 9.
  constexpr BRect operator&(const BRect& r) const {
    return {std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
  }
  constexpr BRect operator|(const BRect& r) const {
    return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
  }
  constexpr bool operator==(const BRect& o) const = default;
};
