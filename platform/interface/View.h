// BView: a rectangle of a window that draws itself and receives mouse and key input.
//
// Contract:
// - Frames are in the parent's coordinates, both edges inclusive: a frame (0, 0, 9, 9) is
//   10 × 10 pixels. Placement is absolute; a view follows its parent's resizing by its
//   resizing mode (B_FOLLOW_…), never by a layout.
// - Each view is backed by one Qt widget. Plain views paint through Draw() and
//   DrawAfterChildren(); controls are backed by Qt's own widgets. The drawing calls work only
//   inside those two hooks (elsewhere they do nothing; call Invalidate()).
// - Input reaches a view as messages through its window's looper, on the main thread:
//   B_MOUSE_DOWN calls MouseDown() with "where", "buttons", "clicks", "modifiers" and "when"
//   in the window's CurrentMessage(); B_MOUSE_MOVED (while a button is held) MouseMoved();
//   B_MOUSE_UP MouseUp(); B_KEY_DOWN KeyDown() on the focus view.
// - A view owns its children: deleting a view deletes them. RemoveChild gives a child back.
#pragma once

#include <Archiving.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include <string>
#include <vector>

class BBitmap;
class BWindow;
class QWidget;
class QPainter;

struct font_height {
  float ascent = 0;
  float descent = 0;
  float leading = 0;
};

namespace kalvo_interface {
class ViewBridge;
}

class BView : public BHandler, public BArchivable {
 public:
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  // Rebuilds a view and, deeply, its children from Archive()'s fields.
  explicit BView(BMessage* archive);
  ~BView() override;

  static BArchivable* Instantiate(BMessage* archive);
  static status_t ValidateArchive(const BMessage* archive);
  // "class", "_name", "_frame", "_resize_mode", "_flags", "_color", "_hidden" and with deep
  // the children's archives as "_views".
  status_t Archive(BMessage* archive, bool deep = true) const override;

  // Hooks
  virtual void AttachedToWindow();
  virtual void AllAttached();
  virtual void DetachedFromWindow();
  virtual void AllDetached();
  virtual void Draw(BRect updateRect);
  virtual void DrawAfterChildren(BRect updateRect);
  virtual void MouseDown(BPoint where);
  virtual void MouseUp(BPoint where);
  virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
  // The default passes keys a Qt control handles to it; Tab moves the focus.
  virtual void KeyDown(const char* bytes, int32 numBytes);
  virtual void KeyUp(const char* bytes, int32 numBytes);
  virtual void FrameMoved(BPoint newPosition);
  virtual void FrameResized(float newWidth, float newHeight);
  virtual void MakeFocus(bool focus = true);
  virtual void Show();
  virtual void Hide();
  void MessageReceived(BMessage* message) override;

  // The tree
  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* NextSibling() const;
  BView* PreviousSibling() const;
  BView* Parent() const { return fParent; }
  BWindow* Window() const { return fWindow; }
  // Depth first, this view included.
  BView* FindView(const char* name) const;
  bool RemoveSelf();

  // Geometry
  BRect Frame() const { return fFrame; }
  BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
  void MoveTo(BPoint where);
  void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
  void MoveBy(float dx, float dy) { MoveTo(fFrame.left + dx, fFrame.top + dy); }
  void ResizeTo(float width, float height);
  void ResizeBy(float dw, float dh) { ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh); }
  BPoint ConvertToParent(BPoint p) const { return p + fFrame.LeftTop(); }
  BPoint ConvertFromParent(BPoint p) const { return p - fFrame.LeftTop(); }
  BPoint ConvertToScreen(BPoint p) const;
  BRect ConvertToScreen(BRect r) const;
  BPoint ConvertFromScreen(BPoint p) const;
  BRect ConvertFromScreen(BRect r) const;
  uint32 ResizingMode() const { return fResizingMode; }
  void SetResizingMode(uint32 mode) { fResizingMode = mode; }
  uint32 Flags() const { return fFlags; }
  virtual void SetFlags(uint32 flags);
  bool IsHidden() const;
  bool IsFocus() const;

  // Colours and drawing
  virtual void SetViewColor(rgb_color color);
  void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor(make_color(r, g, b, a)); }
  rgb_color ViewColor() const { return fViewColor; }
  void SetHighColor(rgb_color color) { fHighColor = color; }
  void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fHighColor = make_color(r, g, b, a); }
  rgb_color HighColor() const { return fHighColor; }
  void SetLowColor(rgb_color color) { fLowColor = color; }
  void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fLowColor = make_color(r, g, b, a); }
  rgb_color LowColor() const { return fLowColor; }
  void SetDrawingMode(drawing_mode mode) { fDrawingMode = mode; }
  drawing_mode DrawingMode() const { return fDrawingMode; }
  // Recorded; B_OP_ALPHA always blends by the source's own alpha.
  void SetBlendingMode(source_alpha source, alpha_function function) {
    fSourceAlpha = source;
    fAlphaFunction = function;
  }
  void GetBlendingMode(source_alpha* source, alpha_function* function) const {
    if (source != nullptr) *source = fSourceAlpha;
    if (function != nullptr) *function = fAlphaFunction;
  }
  void SetPenSize(float size) { fPenSize = size; }
  float PenSize() const { return fPenSize; }
  void MovePenTo(BPoint p) { fPen = p; }
  BPoint PenLocation() const { return fPen; }
  void StrokeLine(BPoint to);
  void StrokeLine(BPoint from, BPoint to);
  void StrokeRect(BRect r);
  void FillRect(BRect r);
  void DrawString(const char* text, BPoint baseLine);
  void DrawBitmap(const BBitmap* bitmap, BPoint where);
  void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
  void Invalidate();
  void Invalidate(BRect r);
  void Sync() const {}
  void Flush() const {}

  // Text measured in the view's font.
  float StringWidth(const char* text) const;
  void SetFontSize(float size);
  float FontSize() const;
  void GetFontHeight(font_height* height) const;

  // Until the buttons are released, the window's mouse messages go to this view (a view that
  // took a press another view passed it). The mask is B_POINTER_EVENTS.
  status_t SetMouseEventMask(uint32 mask, uint32 options = 0);

  // The pointer's place in this view and the buttons held.
  void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

  // The Qt widget behind the view: for the interface kit's own use and for tests.
  QWidget* Widget() const { return fWidget; }

 protected:
  // Views backed by one of Qt's widgets (controls) hand it in; the view owns it.
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags, QWidget* widget);
  BView(BMessage* archive, QWidget* widget);
  // Called after the frame changed: controls place their inner widgets.
  virtual void LayoutWidget();
  // Whether the Qt widget behind the view handles this key itself (text fields take
  // printable keys); KeyDown then hands the key to it.
  virtual bool TakesKey(const BMessage* keyDown) const;
  void ReinjectKey(const BMessage* keyDown);
  // Writes the class names of this object into "class"; derived classes add theirs first.
  static void AddClass(BMessage* archive, const char* className);
  QPainter* Painter() const { return fPainter; }

 private:
  friend class BWindow;
  friend class kalvo_interface::ViewBridge;

  void Init(QWidget* widget);
  static bool ConsumesMouse(QWidget* widget);
  bool TakesKeyHere(const BMessage* keyDown) const;
  void SetWindow(BWindow* window);
  void CallAttached(BWindow* window);
  void CallDetached();
  void ParentResized(float dw, float dh);
  void ApplyGeometry();
  void ApplyViewColor();

  BRect fFrame;
  uint32 fResizingMode = 0;
  uint32 fFlags = 0;
  rgb_color fViewColor = {255, 255, 255, 255};
  rgb_color fHighColor = {0, 0, 0, 255};
  rgb_color fLowColor = {255, 255, 255, 255};
  drawing_mode fDrawingMode = B_OP_COPY;
  source_alpha fSourceAlpha = B_PIXEL_ALPHA;
  alpha_function fAlphaFunction = B_ALPHA_OVERLAY;
  float fPenSize = 1;
  BPoint fPen;
  bool fHidden = false;
  bool fViewColorSet = false;
  BView* fParent = nullptr;
  BWindow* fWindow = nullptr;
  std::vector<BView*> fChildren;
  QWidget* fWidget = nullptr;
  QPainter* fPainter = nullptr;
  kalvo_interface::ViewBridge* fBridge = nullptr;
};
