// TKORView: a view that sorts mouse presses into presses, single and double clicks and drags
// of the left and right button, one hook each.
//
// The press hook comes at once; a click hook when the button is released without the pointer
// having moved more than about 3.2 pixels (squared distance above 10 is a drag); a drag hook
// as soon as it moved that far. Driven by the window's mouse messages (no polling): the
// window thread is never held while the button is down. The buttons of the previous press are
// shared by all views; a press with other buttons than the previous one counts as a single
// click whatever the desktop says.
#pragma once

#include <View.h>

class TKORView : public BView {
 public:
  TKORView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  explicit TKORView(BMessage* archive);

  void MouseDown(BPoint point) override;
  void MouseMoved(BPoint point, uint32 transit, const BMessage* dragMessage) override;
  void MouseUp(BPoint point) override;

  virtual void MouseClickLeftDouble(BPoint point);
  virtual void MouseClickLeftSingle(BPoint point);
  virtual void MouseClickRightDouble(BPoint point);
  virtual void MouseClickRightSingle(BPoint point);
  virtual void MouseDownLeft(BPoint point);
  virtual void MouseDownRight(BPoint point);
  virtual void MouseDragLeft(BPoint point);
  virtual void MouseDragRight(BPoint point);

  // The buttons of the previous press (0 at start), for tests.
  static int32 PreviousButtons();
  static void ResetPreviousButtons();

 private:
  void EndAsClick();
  void EndAsDrag();

  bool fTracking = false;
  BPoint fPressPoint;
  int32 fButtons = 0;
  int32 fClicks = 0;
};
