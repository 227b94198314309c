/*
 * Tells clicks from drags by following one press from MouseDown to its end. MouseDown calls the
 * press hook and records place, buttons and click count; MouseMoved and MouseUp compare against
 * that record and finish the press through EndAsClick or EndAsDrag. Both clear fTracking, so a
 * press ends only once and later moves are ignored. Click and drag hooks receive the place of the
 * press, not of the release.
 */
#include "KORView.h"

#include <Window.h>

namespace {
// Updated when a press ends, so MouseDown still sees the buttons of the press before.
int32 gPreviousButtons = 0;
}

TKORView::TKORView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags) {}

TKORView::TKORView(BMessage* archive) : BView(archive) {}

int32 TKORView::PreviousButtons() { return gPreviousButtons; }
void TKORView::ResetPreviousButtons() { gPreviousButtons = 0; }

void TKORView::MouseDown(BPoint point) {
  // A press while another is tracked means the buttons changed: the first one was a click.
  if (fTracking) EndAsClick();
  BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
  int32 buttons = 0;
  int32 clicks = 1;
  if (message != nullptr) {
    buttons = message->GetInt32("buttons", 0);
    clicks = message->GetInt32("clicks", 1);
  }
  // A right press soon after a left one may arrive with clicks 2; the buttons differ, so it counts
  // as 1.
  if (buttons != gPreviousButtons) clicks = 1;
  // The second press of a double click calls no press hook; a third calls it again.
  if (clicks % 2 == 1) {
    if (buttons == B_PRIMARY_MOUSE_BUTTON) MouseDownLeft(point);
    else if (buttons == B_SECONDARY_MOUSE_BUTTON) MouseDownRight(point);
  }
  // The point given, not the message's "where": a child that passes its press on (a row's
  // text field) converts the point to this view, and the message keeps the child's.
  fPressPoint = point;
  fButtons = buttons;
  fClicks = clicks;
  fTracking = true;
  // Keeps moves and the release coming when the pointer leaves the view; without them the press
  // would stay open.
  SetMouseEventMask(B_POINTER_EVENTS);
}

void TKORView::MouseMoved(BPoint point, uint32, const BMessage*) {
  if (!fTracking) return;
  BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
  float dx = point.x - fPressPoint.x;
  float dy = point.y - fPressPoint.y;
  // An offset of (3, 1) gives 10 and is still a click; (3, 2) gives 13 and is a drag.
  if (dx * dx + dy * dy > 10) {
    EndAsDrag();
    return;
  }
  if (message != nullptr && message->GetInt32("buttons", fButtons) != fButtons) EndAsClick();
}

void TKORView::MouseUp(BPoint point) {
  if (!fTracking) return;
  float dx = point.x - fPressPoint.x;
  float dy = point.y - fPressPoint.y;
  // The release may be the first event to show the distance, so it is measured again here.
  if (dx * dx + dy * dy > 10) EndAsDrag();
  else EndAsClick();
}

void TKORView::EndAsDrag() {
  fTracking = false;
  if (fClicks > 1) return;  // the remembered buttons stay as they were
  if (fButtons == B_PRIMARY_MOUSE_BUTTON) MouseDragLeft(fPressPoint);
  else if (fButtons == B_SECONDARY_MOUSE_BUTTON) MouseDragRight(fPressPoint);
  gPreviousButtons = fButtons;
}

void TKORView::EndAsClick() {
  fTracking = false;
  // A third or later click calls no hook here, yet its buttons are remembered.
  if (fClicks == 1) {
    if (fButtons == B_PRIMARY_MOUSE_BUTTON) MouseClickLeftSingle(fPressPoint);
    else if (fButtons == B_SECONDARY_MOUSE_BUTTON) MouseClickRightSingle(fPressPoint);
  } else if (fClicks == 2) {
    if (fButtons == B_PRIMARY_MOUSE_BUTTON) MouseClickLeftDouble(fPressPoint);
    else if (fButtons == B_SECONDARY_MOUSE_BUTTON) MouseClickRightDouble(fPressPoint);
  }
  gPreviousButtons = fButtons;
}

void TKORView::MouseClickLeftDouble(BPoint) {}
void TKORView::MouseClickLeftSingle(BPoint) {}
void TKORView::MouseClickRightDouble(BPoint) {}
void TKORView::MouseClickRightSingle(BPoint) {}
void TKORView::MouseDownLeft(BPoint) {}
void TKORView::MouseDownRight(BPoint) {}
void TKORView::MouseDragLeft(BPoint) {}
void TKORView::MouseDragRight(BPoint) {}
