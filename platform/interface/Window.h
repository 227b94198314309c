// BWindow: a top-level window that is also a looper.
//
// Contract:
// - Like every looper it is dispatched on the main thread (see Looper.h); a window is made
//   hidden and starts its looper on the first Show().
// - Frame() is the content area in screen coordinates, edges inclusive (the desktop's
//   decorations lie outside it).
// - The close box posts B_QUIT_REQUESTED to the window, so QuitRequested() runs with that
//   message as CurrentMessage(); a true answer quits the window (and deletes it).
// - Key presses become B_KEY_DOWN messages for the focus view (or the window when no view has
//   the focus); shortcuts from AddShortcut (B_COMMAND_KEY is Ctrl) are looked up first.
//   Mouse input becomes B_MOUSE_DOWN/MOVED/UP for the view under the pointer. Files dropped by
//   other programs become B_SIMPLE_DATA with "refs", marked dropped and remote, for the view
//   they were dropped on; drops carrying no files are ignored.
// - The thread priority (BLooper::Priority, B_DISPLAY_PRIORITY_VALUE at start) is a recorded
//   value only: every window shares the main thread.
#pragma once

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>

#include <memory>
#include <string>
#include <vector>

class BButton;
class BView;
class QWidget;

namespace kalvo_interface {
class WindowBridge;
}

class BWindow : public BLooper {
 public:
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  ~BWindow() override;

  void Quit() override;
  bool QuitRequested() override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;
  void MessageReceived(BMessage* message) override;

  virtual void Show();
  virtual void Hide();
  bool IsHidden() const { return fHidden; }
  void Activate(bool active = true);
  bool IsActive() const;

  virtual void FrameMoved(BPoint newPosition);
  virtual void FrameResized(float newWidth, float newHeight);
  virtual void WindowActivated(bool active);
  virtual void WorkspaceActivated(int32 workspace, bool active);

  BRect Frame() const;
  BRect Bounds() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
  void MoveBy(float dx, float dy);
  void ResizeTo(float width, float height);
  void ResizeBy(float dw, float dh);
  // Window coordinates (the top view's) to the screen and back.
  BPoint ConvertToScreen(BPoint point) const;
  BRect ConvertToScreen(BRect rect) const;
  BPoint ConvertFromScreen(BPoint point) const;
  BRect ConvertFromScreen(BRect rect) const;
  void SetTitle(const char* title);
  const char* Title() const { return fTitle.c_str(); }
  uint32 Flags() const { return fFlags; }
  window_type Type() const { return fType; }
  window_look Look() const { return fLook; }
  window_feel Feel() const { return fFeel; }
  uint32 Workspaces() const { return fWorkspaces; }

  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* FindView(const char* name) const;
  // The view whose widget has the keyboard focus in this window (also after a click or Tab
  // moved it), else the last one made focus.
  BView* CurrentFocus() const;
  // The view that holds every child; its bounds are the window's.
  BView* TopView() const { return fTopView; }

  // key is the character (letters match in either case); modifiers must include
  // B_COMMAND_KEY. The window owns the message; target nullptr means the window.
  void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target = nullptr);
  void RemoveShortcut(uint32 key, uint32 modifiers);
  bool HasShortcut(uint32 key, uint32 modifiers) const;

  // While a key that a view passed on is handled by the window: that view (else null).
  BView* KeySourceView() const { return fKeySource; }

  // The button Enter presses (when no focused control takes Enter).
  void SetDefaultButton(BButton* button);
  BButton* DefaultButton() const { return fDefaultButton; }

  // The Qt widget of the window: for the interface kit's own use and for tests.
  QWidget* Widget() const { return fWidget; }
  // Every window that exists, oldest first.
  static std::vector<BWindow*> AllWindows();

 protected:
  // A window around a Qt window made elsewhere (file panels); the window owns it.
  BWindow(QWidget* adopted, const char* title);

 private:
  friend class BView;
  friend class kalvo_interface::WindowBridge;
  struct Shortcut {
    uint32 key;
    uint32 modifiers;
    std::unique_ptr<BMessage> message;
    BHandler* target;
  };

  void Init(BRect frame, const char* title, uint32 flags, uint32 workspace, bool adopt);
  void SetFocusView(BView* view) { fFocus = view; }
  void ViewGoing(BView* view);
  bool HandleShortcut(BMessage* keyDown);
  // A key no view took: handled by the window's MessageReceived, once per key.
  void KeyReachedWindow(BMessage* keyDown, BView* from = nullptr);
  void RouteMouse(BMessage* message, BHandler* handler);
  void ForgetViewHandlers(BView* view);

  std::string fTitle;
  window_type fType = B_TITLED_WINDOW;
  window_look fLook = B_TITLED_WINDOW_LOOK;
  window_feel fFeel = B_NORMAL_WINDOW_FEEL;
  uint32 fFlags = 0;
  uint32 fWorkspaces = B_CURRENT_WORKSPACE;
  bool fHidden = true;
  bool fRunning = false;
  BView* fTopView = nullptr;
  BView* fFocus = nullptr;
  BButton* fDefaultButton = nullptr;
  BView* fMouseView = nullptr;  // the view that took the last press, until its release
  bool fInWindowKey = false;
  BView* fKeySource = nullptr;
  std::vector<Shortcut> fShortcuts;
  QWidget* fWidget = nullptr;
  kalvo_interface::WindowBridge* fBridge = nullptr;
};
