// TKORWin: a window that only hides when the user closes it, passes key presses that reach
// it to its main view, and can place itself on the screen.
#pragma once

#include <Window.h>

class TKORView;

class TKORWin : public BWindow {
 public:
  // B_ASYNCHRONOUS_CONTROLS is always added to flags.
  TKORWin(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
          uint32 workspaces = B_CURRENT_WORKSPACE);
  TKORWin(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspaces = B_CURRENT_WORKSPACE);

  virtual void AddMainChild(TKORView* view);
  virtual void Appear();
  virtual void KeyDown(BMessage* message);
  virtual bool SetDeskBarTitle();

  void MessageReceived(BMessage* message) override;
  // A close by the user (a message is being handled) only hides; without a current message
  // (the application quits) it agrees.
  bool QuitRequested() override;
  void WorkspaceActivated(int32 workspace, bool active) override;

  // Centred on the main screen, or at point kept 5 pixels inside its right and bottom edges
  // and not above or left of 0. Returns the new place.
  BPoint SetPos(bool usePoint, BPoint point);
  TKORView* MainChild() const { return fMainChild; }

 private:
  TKORView* fMainChild = nullptr;
};
