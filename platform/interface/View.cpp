/*
 * Pairs each BView with one QWidget and keeps the two trees in step: AddChild and RemoveChild
 * change the child list and the widget parents together, and run the attach or detach hooks down
 * the subtree when there is a window. fFrame holds the geometry; MoveTo, ResizeTo and
 * ParentResized change it and push it to the widget through ApplyGeometry. KeyDown and KeyUp hand
 * keys back to the Qt widget when the view takes them. Drawing calls paint while fPainter is set.
 * A deep archive holds the whole subtree, which the BMessage constructor builds again.
 */
#include "View.h"

#include "Bitmap.h"
#include "InterfacePrivate.h"
#include "Window.h"

#include <Looper.h>
#include <OS.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kalvo_interface;

namespace {

// Far beyond any screen; keeps coordinates from archives of other programs convertible.
constexpr float kMaxCoordinate = 100000;

// NaN and infinities become 0, and the rest is clamped before rounding because a number too large
// for the integer type has no defined result. 9.5 becomes 10.
int to_pixel(float v) {
  if (!std::isfinite(v)) return 0;
  return int(std::lround(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)));
}

QRect to_qrect(BRect r) {
  // Edges are inclusive: a frame from 0 to 9 covers 10 pixels.
  int left = to_pixel(r.left);
  int top = to_pixel(r.top);
  // The + 1 counts the inclusive last pixel; an empty rect such as (0, 0, -1, -1) gives 0, and max
  // stops anything below that.
  return QRect(left, top, std::max(0, to_pixel(r.right) - left + 1),
               std::max(0, to_pixel(r.bottom) - top + 1));
}

bool usable(float v) { return std::isfinite(v) && v >= -kMaxCoordinate && v <= kMaxCoordinate; }

// One side of a view keeps its distance to this side of the parent when the parent resizes.
float follow(uint32 rule, float value, float parentDelta) {
  // For a value of 50 and a parent that grows by 20, rule 2 gives 70, rule 3 gives 60 and the
  // others leave 50.
  switch (rule) {
    case 2: return value + parentDelta;
    case 3: return value + parentDelta / 2;
    default: return value;
  }
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags) {
  Init(nullptr);
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags, QWidget* widget)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags) {
  Init(widget);
}

BView::BView(BMessage* archive) : BView(archive, nullptr) {}

BView::BView(BMessage* archive, QWidget* widget)
    : BHandler(archive != nullptr ? archive->GetString("_name", "") : "") {
  // These fields are read before Init, which applies the frame to the widget.
  if (archive != nullptr) {
    fFrame = archive->GetRect("_frame", BRect());
    fResizingMode = archive->GetUInt32("_resize_mode", B_FOLLOW_NONE);
    fFlags = archive->GetUInt32("_flags", 0);
    fHidden = archive->GetBool("_hidden", false);
  }
  Init(widget);
  if (archive == nullptr) return;
  const void* data = nullptr;
  ssize_t size = 0;
  if (archive->FindData("_color", B_RGB_COLOR_TYPE, &data, &size) == B_OK &&
      size == ssize_t(sizeof(rgb_color))) {
    rgb_color c;
    std::memcpy(&c, data, sizeof c);
    // Needs the widget from Init. It also marks the colour as given, so CallAttached will not
    // replace it with the parent's.
    SetViewColor(c);
  }
  BMessage child;
  for (int32 i = 0; archive->FindMessage("_views", i, &child) == B_OK; i++) {
    BArchivable* object = instantiate_object(&child);
    if (auto* view = dynamic_cast<BView*>(object)) {
      AddChild(view);
    } else {
      delete object;
    }
  }
}

void BView::Init(QWidget* widget) {
  bool plain = widget == nullptr;
  if (plain) widget = new ViewWidget(this);
  fWidget = widget;
  fWidget->setProperty("kalvo_view", QVariant::fromValue<void*>(this));
  fWidget->setAttribute(Qt::WA_MouseNoMask);
  fBridge = new ViewBridge(this, plain || ConsumesMouse(widget));
  // The bridge belongs to the widget and is deleted with it.
  fBridge->setParent(fWidget);
  fWidget->installEventFilter(fBridge);
  // A shown widget without a parent would be a window of its own; AddChild shows it once it has a
  // place.
  fWidget->hide();
  ApplyGeometry();
  ApplyViewColor();
}

bool BView::ConsumesMouse(QWidget* widget) {
  // Labels have no mouse behaviour of their own; the view's hooks take their presses.
  return widget->inherits("QLabel");
}

BView::~BView() {
  // Leaves the parent first, so that its list holds no dead view. This view's subclass part is
  // already gone here, so its overrides of the detach hooks do not run; call RemoveSelf before
  // deleting if they must.
  if (fParent != nullptr) fParent->RemoveChild(this);
  // Children go before fWidget: deleting it would take their widgets along, and their own
  // destructors would then delete those again.
  while (!fChildren.empty()) {
    BView* child = fChildren.back();
    RemoveChild(child);
    delete child;
  }
  delete fWidget;
}

BArchivable* BView::Instantiate(BMessage* archive) {
  if (!validate_instantiation(archive, "BView")) return nullptr;
  return new BView(archive);
}

status_t BView::ValidateArchive(const BMessage* archive) {
  struct Want {
    const char* name;
    type_code type;
  };
  static const Want wants[] = {{"_name", B_STRING_TYPE},     {"_frame", B_RECT_TYPE},
                               {"_resize_mode", B_UINT32_TYPE}, {"_flags", B_UINT32_TYPE},
                               {"_color", B_RGB_COLOR_TYPE},  {"_hidden", B_BOOL_TYPE},
                               {"_views", B_MESSAGE_TYPE}};
  for (const Want& w : wants) {
    type_code type = 0;
    int32 count = 0;
    // A missing field passes here; a field that is present must have its type.
    if (archive->GetInfo(w.name, &type, &count) == B_OK && type != w.type) return B_BAD_TYPE;
  }
  BRect frame;
  // The frame is the one field that must exist, and its edges must lie within kMaxCoordinate.
  if (archive->FindRect("_frame", &frame) != B_OK) return B_BAD_VALUE;
  if (!usable(frame.left) || !usable(frame.top) || !usable(frame.right) || !usable(frame.bottom))
    return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  if (archive->FindData("_color", B_RGB_COLOR_TYPE, &data, &size) == B_OK &&
      size != ssize_t(sizeof(rgb_color)))
    return B_BAD_DATA;
  BMessage child;
  for (int32 i = 0; archive->FindMessage("_views", i, &child) == B_OK; i++) {
    status_t status = validate_archive(&child);
    if (status != B_OK) return status;
  }
  return B_OK;
}

void BView::AddClass(BMessage* archive, const char* className) {
  archive->AddString("class", className);
}

status_t BView::Archive(BMessage* archive, bool deep) const {
  if (archive == nullptr) return B_BAD_VALUE;
  AddClass(archive, "BView");
  status_t status = BArchivable::Archive(archive, deep);
  if (status == B_OK && Name() != nullptr) status = archive->AddString("_name", Name());
  if (status == B_OK) status = archive->AddRect("_frame", fFrame);
  if (status == B_OK) status = archive->AddUInt32("_resize_mode", fResizingMode);
  if (status == B_OK) status = archive->AddUInt32("_flags", fFlags);
  if (status == B_OK)
    status = archive->AddData("_color", B_RGB_COLOR_TYPE, &fViewColor, sizeof fViewColor);
  if (status == B_OK && fHidden) status = archive->AddBool("_hidden", true);
  if (status != B_OK || !deep) return status;
  // Children are stored in list order, and the constructor adds them back in that order, so the
  // stacking survives.
  for (BView* child : fChildren) {
    BMessage childArchive;
    status = child->Archive(&childArchive, true);
    if (status == B_OK) status = archive->AddMessage("_views", &childArchive);
    if (status != B_OK) return status;
  }
  return B_OK;
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {
  // A control that got the press gets the release too (a button clicks on Space's release).
  if (fWindow == nullptr) return;
  BMessage* message = fWindow->CurrentMessage();
  if (message != nullptr && message->what == B_KEY_UP && TakesKeyHere(message)) ReinjectKey(message);
}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::LayoutWidget() {}

// The arguments go unused: the window's current message also holds the Qt key, modifiers and text
// that ReinjectKey needs to rebuild the event. Without a window or a current message nothing
// happens.
void BView::KeyDown(const char*, int32) {
  if (fWindow == nullptr) return;
  BMessage* message = fWindow->CurrentMessage();
  if (message == nullptr) return;
  if (TakesKeyHere(message)) {
    ReinjectKey(message);
    return;
  }
  // Keys no control takes go to the window once, so that its own key handling sees them.
  fWindow->KeyReachedWindow(message, this);
}

bool BView::TakesKey(const BMessage*) const { return false; }

bool BView::TakesKeyHere(const BMessage* keyDown) const {
  // Tab moves the focus as the desktop does, whatever view has it.
  return keyDown->GetInt32("raw_char", 0) == B_TAB || TakesKey(keyDown);
}

void BView::ReinjectKey(const BMessage* keyDown) {
  // A composite control such as BTextControl names its inner widget as focus proxy, and that one
  // must get the key.
  QWidget* target = fWidget->focusProxy() != nullptr ? fWidget->focusProxy() : fWidget;
  Qt::Key key = Qt::Key(keyDown->GetInt32("be:qt_key", 0));
  auto mods = Qt::KeyboardModifiers(keyDown->GetInt32("be:qt_modifiers", 0));
  QString text = QString::fromUtf8(keyDown->GetString("be:qt_text", ""));
  QKeyEvent event(keyDown->what == B_KEY_UP ? QEvent::KeyRelease : QEvent::KeyPress, key, mods,
                  text);
  reinject_key(target, &event);
}

void BView::MakeFocus(bool focus) {
  if (focus) {
    QWidget* target = fWidget->focusProxy() != nullptr ? fWidget->focusProxy() : fWidget;
    target->setFocus(Qt::OtherFocusReason);
    if (fWindow != nullptr) fWindow->SetFocusView(this);
  } else {
    if (fWidget->hasFocus() || (fWidget->focusProxy() && fWidget->focusProxy()->hasFocus()))
      fWidget->clearFocus();
    if (fWindow != nullptr && fWindow->fFocus == this) fWindow->SetFocusView(nullptr);
  }
}

bool BView::IsFocus() const { return fWindow != nullptr && fWindow->CurrentFocus() == this; }

void BView::Show() {
  if (!fHidden) return;
  fHidden = false;
  // A view with no place yet just records the wish; AddChild shows it later.
  if (fParent != nullptr || fWindow != nullptr) fWidget->show();
}

void BView::Hide() {
  if (fHidden) return;
  fHidden = true;
  fWidget->hide();
}

// fHidden is this view's own state; a view that is not hidden itself still counts as hidden inside
// a hidden one.
bool BView::IsHidden() const {
  if (fHidden) return true;
  if (fParent != nullptr) return fParent->IsHidden();
  return false;
}

void BView::MessageReceived(BMessage* message) { BHandler::MessageReceived(message); }

// The tree

void BView::AddChild(BView* child, BView* before) {
  // A child that has a parent is refused without a word; remove it there first.
  if (child == nullptr || child->fParent != nullptr || child == this) return;
  // A null or unknown before is not found, so the child goes to the end.
  auto at = std::find(fChildren.begin(), fChildren.end(), before);
  fChildren.insert(at, child);
  child->fParent = this;
  child->fWidget->setParent(fWidget);
  if (before != nullptr) child->fWidget->stackUnder(before->fWidget);
  // The new child's widget was placed on top, so the overlay has to be raised over it again.
  if (auto* plain = dynamic_cast<ViewWidget*>(fWidget); plain && plain->Overlay())
    plain->Overlay()->raise();
  // QWidget::setParent hides the widget and moves it to (0, 0), so frame and visibility are set
  // again.
  child->ApplyGeometry();
  if (!child->fHidden) child->fWidget->show();
  child->SetNextHandler(this);
  if (fWindow != nullptr) {
    child->CallAttached(fWindow);
  }
}

// Unlinks the child without deleting it; the caller owns it afterwards. The detach hooks run
// first, while parent and window are still set, and the widget is hidden before it loses its
// parent.
bool BView::RemoveChild(BView* child) {
  auto at = std::find(fChildren.begin(), fChildren.end(), child);
  if (child == nullptr || at == fChildren.end()) return false;
  if (child->fWindow != nullptr) child->CallDetached();
  fChildren.erase(at);
  child->fParent = nullptr;
  child->fWidget->hide();
  child->fWidget->setParent(nullptr);
  child->SetNextHandler(nullptr);
  return true;
}

bool BView::RemoveSelf() { return fParent != nullptr && fParent->RemoveChild(this); }

int32 BView::CountChildren() const { return int32(fChildren.size()); }

BView* BView::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren()) return nullptr;
  return fChildren[size_t(index)];
}

BView* BView::NextSibling() const {
  if (fParent == nullptr) return nullptr;
  const auto& s = fParent->fChildren;
  auto at = std::find(s.begin(), s.end(), this);
  return (at == s.end() || at + 1 == s.end()) ? nullptr : *(at + 1);
}

BView* BView::PreviousSibling() const {
  if (fParent == nullptr) return nullptr;
  const auto& s = fParent->fChildren;
  auto at = std::find(s.begin(), s.end(), this);
  return (at == s.end() || at == s.begin()) ? nullptr : *(at - 1);
}

BView* BView::FindView(const char* name) const {
  if (name == nullptr) return nullptr;
  // Searches depth first, starting with this view, so the first of several equal names in tree
  // order wins.
  if (Name() != nullptr && std::strcmp(Name(), name) == 0) return const_cast<BView*>(this);
  for (BView* child : fChildren) {
    if (BView* found = child->FindView(name)) return found;
  }
  return nullptr;
}

void BView::CallAttached(BWindow* window) {
  // Children are attached after their parent's AttachedToWindow and before its AllAttached.
  SetWindow(window);
  // Controls take their parent's colour unless they were given one.
  if (!fViewColorSet && fParent != nullptr && dynamic_cast<ViewWidget*>(fWidget) == nullptr) {
    SetViewColor(fParent->ViewColor());
    // SetViewColor has marked the colour as given; taking that back lets the view adopt a new
    // parent's colour later.
    fViewColorSet = false;
  }
  AttachedToWindow();
  // Loops over a copy, since a hook that changes fChildren would invalidate the iterators.
  for (BView* child : std::vector<BView*>(fChildren)) child->CallAttached(window);
  AllAttached();
}

// Runs the children between the view's own two hooks, as CallAttached does, but gives up the
// window last so that both hooks can still use it.
void BView::CallDetached() {
  DetachedFromWindow();
  for (BView* child : std::vector<BView*>(fChildren)) child->CallDetached();
  AllDetached();
  SetWindow(nullptr);
}

void BView::SetWindow(BWindow* window) {
  if (fWindow == window) return;
  if (fWindow != nullptr) {
    fWindow->ViewGoing(this);
    fWindow->RemoveHandler(this);
    SetNextHandler(fParent);
  }
  fWindow = window;
  if (fWindow != nullptr) {
    fWindow->AddHandler(this);
    // Messages a view leaves unhandled climb from parent to parent and from the top view to the
    // window.
    SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent)
                                      : static_cast<BHandler*>(fWindow));
  }
}

// Geometry

void BView::ApplyGeometry() {
  fWidget->setGeometry(to_qrect(fFrame));
  LayoutWidget();
}

void BView::MoveTo(BPoint where) {
  if (where == fFrame.LeftTop()) return;
  fFrame.OffsetTo(where);
  ApplyGeometry();
  if (fFlags & B_FRAME_EVENTS) FrameMoved(where);
}

void BView::ResizeTo(float width, float height) {
  // Width is right minus left, so a view 10 pixels wide has a width of 9.
  float dw = width - fFrame.Width();
  float dh = height - fFrame.Height();
  if (dw == 0 && dh == 0) return;
  fFrame.right = fFrame.left + width;
  fFrame.bottom = fFrame.top + height;
  ApplyGeometry();
  // fFrame is already updated and the children adjust by the difference alone; the hook below then
  // sees them in their new places.
  for (BView* child : fChildren) child->ParentResized(dw, dh);
  if (fFlags & B_FRAME_EVENTS) FrameResized(width, height);
  if (fFlags & B_FULL_UPDATE_ON_RESIZE) Invalidate();
}

// The low 16 bits of the mode hold four bits for each side: left, top, bottom, right from high to
// low. With left 10, right 60 and dw 20, rule 2 on the right alone stretches the view to 10 to 80,
// rule 2 on both sides moves it to 30 to 80, and rule 3 on both moves it to 20 to 70.
void BView::ParentResized(float dw, float dh) {
  uint32 m = fResizingMode;
  BRect f = fFrame;
  f.left = follow((m >> 12) & 0xf, f.left, dw);
  f.right = follow(m & 0xf, f.right, dw);
  f.top = follow((m >> 8) & 0xf, f.top, dh);
  f.bottom = follow((m >> 4) & 0xf, f.bottom, dh);
  if (f == fFrame) return;
  BPoint oldLeftTop = fFrame.LeftTop();
  bool resized = f.Width() != fFrame.Width() || f.Height() != fFrame.Height();
  if (resized) {
    // Sets the position first, because ResizeTo keeps the left top corner; it then resizes the
    // widget and passes the change on to the children.
    fFrame.OffsetTo(f.LeftTop());
    ResizeTo(f.Width(), f.Height());
  } else {
    fFrame = f;
    ApplyGeometry();
  }
  // MoveTo was not used, so the move is reported here, after any FrameResized.
  if ((fFlags & B_FRAME_EVENTS) && !(oldLeftTop == f.LeftTop())) FrameMoved(f.LeftTop());
}

BPoint BView::ConvertToScreen(BPoint p) const {
  QPoint global = fWidget->mapToGlobal(QPoint(0, 0));
  return BPoint(p.x + float(global.x()), p.y + float(global.y()));
}

BRect BView::ConvertToScreen(BRect r) const {
  BPoint lt = ConvertToScreen(r.LeftTop());
  return BRect(lt.x, lt.y, lt.x + r.Width(), lt.y + r.Height());
}

BPoint BView::ConvertFromScreen(BPoint p) const {
  QPoint global = fWidget->mapToGlobal(QPoint(0, 0));
  return BPoint(p.x - float(global.x()), p.y - float(global.y()));
}

BRect BView::ConvertFromScreen(BRect r) const {
  BPoint lt = ConvertFromScreen(r.LeftTop());
  return BRect(lt.x, lt.y, lt.x + r.Width(), lt.y + r.Height());
}

void BView::SetFlags(uint32 flags) { fFlags = flags; }

// Drawing

void BView::SetViewColor(rgb_color color) {
  fViewColor = color;
  fViewColorSet = true;
  ApplyViewColor();
  fWidget->update();
}

void BView::ApplyViewColor() {
  if (dynamic_cast<ViewWidget*>(fWidget) != nullptr) return;  // painted by the bridge
  QPalette palette = fWidget->palette();
  if (fViewColor == B_TRANSPARENT_COLOR) {
    fWidget->setAutoFillBackground(false);
    return;
  }
  palette.setColor(QPalette::Window, to_qcolor(fViewColor));
  palette.setColor(QPalette::Button, to_qcolor(fViewColor));
  fWidget->setPalette(palette);
  fWidget->setAutoFillBackground(true);
}

static void set_pen(QPainter* p, rgb_color c, float size) {
  QPen pen(to_qcolor(c));
  pen.setWidthF(size <= 1 ? 0 : size);  // 0: a one-pixel line at every scale
  pen.setCapStyle(Qt::SquareCap);
  p->setPen(pen);
  p->setBrush(Qt::NoBrush);
}

// fPen goes in by value, so the start stays right although the other overload moves the pen first,
// even without a painter.
void BView::StrokeLine(BPoint to) { StrokeLine(fPen, to); }

void BView::StrokeLine(BPoint from, BPoint to) {
  fPen = to;
  if (fPainter == nullptr) return;
  set_pen(fPainter, fHighColor, fPenSize);
  fPainter->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void BView::StrokeRect(BRect r) {
  if (fPainter == nullptr || !r.IsValid()) return;
  set_pen(fPainter, fHighColor, fPenSize);
  // No + 1 here: the outline runs through the edges, so (0, 0, 9, 9) touches pixels 0 and 9, while
  // FillRect needs a width of 10 to cover the same area.
  fPainter->drawRect(QRectF(r.left, r.top, r.Width(), r.Height()));
}

void BView::FillRect(BRect r) {
  if (fPainter == nullptr || !r.IsValid()) return;
  fPainter->fillRect(QRectF(r.left, r.top, r.Width() + 1, r.Height() + 1), to_qcolor(fHighColor));
}

void BView::DrawString(const char* text, BPoint baseLine) {
  if (fPainter == nullptr || text == nullptr) return;
  fPainter->setPen(to_qcolor(fHighColor));
  fPainter->setFont(fWidget->font());
  fPainter->drawText(QPointF(baseLine.x, baseLine.y), QString::fromUtf8(text));
  // Leaves the pen at the end of the text, where a following StrokeLine starts.
  fPen = BPoint(baseLine.x + StringWidth(text), baseLine.y);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
  if (bitmap == nullptr) return;
  BRect b = bitmap->Bounds();
  DrawBitmap(bitmap, b, b.OffsetByCopy(where.x - b.left, where.y - b.top));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination) {
  if (fPainter == nullptr || bitmap == nullptr || !bitmap->IsValid()) return;
  QImage image = bitmap->ToImage(fDrawingMode != B_OP_COPY);
  fPainter->save();
  // B_OP_COPY replaces the pixels below, alpha included; the other modes all blend by alpha.
  fPainter->setCompositionMode(fDrawingMode == B_OP_COPY ? QPainter::CompositionMode_Source
                                                          : QPainter::CompositionMode_SourceOver);
  fPainter->drawImage(QRectF(destination.left, destination.top, destination.Width() + 1,
                             destination.Height() + 1),
                      image,
                      QRectF(source.left, source.top, source.Width() + 1, source.Height() + 1));
  fPainter->restore();
}

void BView::Invalidate() { fWidget->update(); }

void BView::Invalidate(BRect r) { fWidget->update(to_qrect(r)); }

float BView::StringWidth(const char* text) const {
  if (text == nullptr) return 0;
  return float(QFontMetricsF(fWidget->font()).horizontalAdvance(QString::fromUtf8(text)));
}

void BView::SetFontSize(float size) {
  if (size <= 0) return;
  QFont font = fWidget->font();
  font.setPointSizeF(size);
  fWidget->setFont(font);
}

float BView::FontSize() const { return float(fWidget->font().pointSizeF()); }

void BView::GetFontHeight(font_height* height) const {
  if (height == nullptr) return;
  QFontMetricsF metrics(fWidget->font());
  height->ascent = float(metrics.ascent());
  height->descent = float(metrics.descent());
  height->leading = float(metrics.leading());
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool) {
  // Reads the pointer's position now, in this view's coordinates; either result may be null.
  QPoint p = fWidget->mapFromGlobal(QCursor::pos());
  if (location != nullptr) *location = BPoint(float(p.x()), float(p.y()));
  if (buttons != nullptr) *buttons = buttons_from_qt(QGuiApplication::mouseButtons());
}

status_t BView::SetMouseEventMask(uint32 mask, uint32) {
  if (fWindow == nullptr) return B_ERROR;
  // This view becomes the window's fMouseView. A mask without this bit changes nothing and still
  // returns B_OK.
  if (mask & B_POINTER_EVENTS) fWindow->fMouseView = this;
  return B_OK;
}
