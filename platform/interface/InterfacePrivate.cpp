/*
 * Translates between Qt's widgets and events and the kit's views, windows and messages. An
 * application-wide filter turns key presses and releases into messages posted to a view or window;
 * a ViewBridge does the same for the mouse events of the widget it filters. Painting runs the
 * other way: a ViewWidget's paint events call the view's Draw() and, through an overlay,
 * DrawAfterChildren(), with a painter lent for that one call. Widgets find their view and window
 * through pointers stored in dynamic properties.
 */
#include "InterfacePrivate.h"

#include "View.h"
#include "Window.h"

#include <MessagePrivate.h>
#include <OS.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cctype>
#include <cstdlib>

namespace kalvo_interface {

QString from_utf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

QString literal_label(const char* text) {
  QString label = from_utf8(text);
  label.replace(QLatin1Char('&'), QLatin1String("&&"));
  return label;
}

// The property is tested before the top-level check, so a window widget can name its own view. The
// walk stops there, so a dialog is not taken for part of the window that is its parent.
BView* view_of(const QObject* object) {
  for (; object != nullptr; object = object->parent()) {
    QVariant v = object->property("kalvo_view");
    if (v.isValid()) return static_cast<BView*>(v.value<void*>());
    if (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow()) break;
  }
  return nullptr;
}

BWindow* window_of(const QObject* object) {
  for (; object != nullptr; object = object->parent()) {
    QVariant v = object->property("kalvo_window");
    if (v.isValid()) return static_cast<BWindow*>(v.value<void*>());
    if (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow()) break;
  }
  return nullptr;
}

uint32 modifiers_from_qt(Qt::KeyboardModifiers mods) {
  uint32 bits = 0;
  if (mods & Qt::ShiftModifier) bits |= B_SHIFT_KEY;
  // The kit has two bits for this one key, so code that tests either of them sees Ctrl; Ctrl+Shift
  // gives 0x1 | 0x2 | 0x4 = 0x7.
  if (mods & Qt::ControlModifier) bits |= B_COMMAND_KEY | B_CONTROL_KEY;
  if (mods & Qt::AltModifier) bits |= B_OPTION_KEY;
  if (mods & Qt::MetaModifier) bits |= B_MENU_KEY;
  return bits;
}

uint32 buttons_from_qt(Qt::MouseButtons buttons) {
  uint32 bits = 0;
  if (buttons & Qt::LeftButton) bits |= B_PRIMARY_MOUSE_BUTTON;
  if (buttons & Qt::RightButton) bits |= B_SECONDARY_MOUSE_BUTTON;
  if (buttons & Qt::MiddleButton) bits |= B_TERTIARY_MOUSE_BUTTON;
  return bits;
}

int32 count_click(bigtime_t when, QPoint globalPos) {
  static bigtime_t lastWhen = 0;
  static QPoint lastPos;
  static int32 clicks = 0;
  // Qt gives milliseconds and "when" is in microseconds: 400 ms becomes 400000.
  bigtime_t interval = bigtime_t(QApplication::doubleClickInterval()) * 1000;
  bool near = (globalPos - lastPos).manhattanLength() <= 4;
  // Each press is measured against the one before it, not the first of the series, so the count
  // can go past two. A shift of (3, 1) is still near; (3, 2) makes 5 and starts again at 1.
  clicks = (clicks > 0 && when - lastWhen <= interval && near) ? clicks + 1 : 1;
  lastWhen = when;
  lastPos = globalPos;
  return clicks;
}

void mark_dropped(BMessage* message, BPoint screenPoint) {
  BMessagePrivate::SetDropped(message, screenPoint, BPoint());
  // Files only come from other programs: this one never starts a drag.
  BMessagePrivate::SetRemote(message, true);
}

// Keys

namespace {

bool gReinjecting = false;

// The key's character without modifiers and the key code, as key-down messages give them.
bool raw_key(const QKeyEvent* event, int32* rawChar, int32* keyCode) {
  int key = event->key();
  *keyCode = 0;
  // Qt numbers F1 to F12 without gaps, as the kit does: F5 gives 2 + 4 = 6.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    *rawChar = B_FUNCTION_KEY;
    *keyCode = B_F1_KEY + (key - Qt::Key_F1);
    return true;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: *rawChar = B_ENTER; return true;
    case Qt::Key_Escape: *rawChar = B_ESCAPE; *keyCode = B_ESCAPE_KEY_CODE; return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: *rawChar = B_TAB; return true;
    case Qt::Key_Backspace: *rawChar = B_BACKSPACE; return true;
    case Qt::Key_Delete: *rawChar = B_DELETE; return true;
    case Qt::Key_Left: *rawChar = B_LEFT_ARROW; return true;
    case Qt::Key_Right: *rawChar = B_RIGHT_ARROW; return true;
    case Qt::Key_Up: *rawChar = B_UP_ARROW; return true;
    case Qt::Key_Down: *rawChar = B_DOWN_ARROW; return true;
    case Qt::Key_Home: *rawChar = B_HOME; return true;
    case Qt::Key_End: *rawChar = B_END; return true;
    case Qt::Key_PageUp: *rawChar = B_PAGE_UP; return true;
    case Qt::Key_PageDown: *rawChar = B_PAGE_DOWN; return true;
    case Qt::Key_Insert: *rawChar = B_INSERT; return true;
    default: break;
  }
  // Qt names letter keys by their capitals, so the A key (0x41) becomes 'a' with or without Shift.
  if (key >= 0x20 && key <= 0x7e) {
    *rawChar = std::tolower(key);
    return true;
  }
  // Letters such as é lie outside that range and are taken from the typed text; control characters
  // are left out.
  QString text = event->text();
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f) {
    *rawChar = int32(text.at(0).unicode());
    return true;
  }
  return false;  // a modifier alone, or a key without a character
}

class KeyFilter : public QObject {
 public:
  // Returning true keeps the key from the widget, which can still get it through reinject_key().
  // False leaves the event to Qt, as for widgets without a kit window and keys without a
  // character.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (gReinjecting || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
      return false;
    if (!watched->isWidgetType()) return false;
    BWindow* window = window_of(watched);
    if (window == nullptr) return false;
    // A dialog made elsewhere (a file panel's) is plain Qt inside: its fields must see the
    // keys a person types, not a key message for the window.
    if (static_cast<QWidget*>(watched)->window()->property("kalvo_adopted").toBool()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    int32 rawChar = 0;
    int32 keyCode = 0;
    if (!raw_key(key, &rawChar, &keyCode)) return false;
    uint32 mods = modifiers_from_qt(key->modifiers());
    QString text = key->text();
    QByteArray bytes;
    // With Ctrl held Qt's text may be a control character, so the bytes come from the raw
    // character: Ctrl+S gives "s". Otherwise the typed text counts: Shift+A gives "A" while
    // raw_char stays 'a'.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f &&
        !(mods & B_COMMAND_KEY)) {
      bytes = text.toUtf8();
    } else if (rawChar < 0x80) {
      bytes = QByteArray(1, char(rawChar));
    } else {
      bytes = QString(QChar(char16_t(rawChar))).toUtf8();
    }
    BMessage message(event->type() == QEvent::KeyPress ? B_KEY_DOWN : B_KEY_UP);
    message.AddInt64("when", system_time());
    message.AddInt32("modifiers", int32(mods));
    message.AddInt32("key", keyCode);
    message.AddInt32("raw_char", rawChar);
    message.AddString("bytes", bytes.toStdString());
    message.AddInt32("be:qt_key", key->key());
    message.AddInt32("be:qt_modifiers", int32(key->modifiers().toInt()));
    message.AddString("be:qt_text", text.toStdString());
    BView* view = view_of(watched);
    // The view around the widget comes first, if it is attached to this window, then the focus
    // view, then the window itself.
    if (view != nullptr && view->Window() == window) {
      window->PostMessage(&message, view);
    } else if (BView* focus = window->CurrentFocus()) {
      window->PostMessage(&message, focus);
    } else {
      window->PostMessage(&message, window);
    }
    return true;
  }
};

}  // namespace

// sendEvent() returns after delivery, so the flag covers just this event and what it sets off.
// Restoring the old value, not false, keeps an outer reinjection going when calls nest.
void reinject_key(QWidget* target, QKeyEvent* event) {
  bool was = gReinjecting;
  gReinjecting = true;
  QApplication::sendEvent(target, event);
  gReinjecting = was;
}

void install_key_filter() {
  static KeyFilter* filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new KeyFilter;
  filter->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

// Views

ViewWidget::ViewWidget(BView* view) : fView(view) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  fOverlay = new QWidget(this);
  fOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  fOverlay->setAttribute(Qt::WA_NoSystemBackground);
  fOverlay->installEventFilter(this);
  fOverlay->setProperty("kalvo_overlay", true);
}

void ViewWidget::resizeEvent(QResizeEvent*) {
  fOverlay->setGeometry(rect());
  // Sibling widgets created after the overlay stack above it, so it is raised again.
  fOverlay->raise();
}

bool ViewWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fOverlay && event->type() == QEvent::Paint) {
    ViewBridge::PaintAfterChildren(fView, fOverlay, static_cast<QPaintEvent*>(event)->rect());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ViewWidget::paintEvent(QPaintEvent* event) { ViewBridge::Paint(fView, this, event->rect()); }

void ViewWidget::keyPressEvent(QKeyEvent* event) { event->ignore(); }

ViewBridge::ViewBridge(BView* view, bool consumeMouse) : fView(view), fConsumeMouse(consumeMouse) {}

static BRect to_brect(const QRect& r) {
  // QRect's right() is the last pixel inside, left + width − 1, so a width of 10 from 0 gives a
  // BRect from 0 to 9.
  return BRect(float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
}

void ViewBridge::Paint(BView* view, QWidget* widget, const QRect& rect) {
  QPainter painter(widget);
  if (!(view->fViewColor == B_TRANSPARENT_COLOR)) painter.fillRect(rect, to_qcolor(view->fViewColor));
  // The painter lives in this stack frame, so the view can draw with it only until Draw() returns.
  view->fPainter = &painter;
  view->Draw(to_brect(rect));
  view->fPainter = nullptr;
}

void ViewBridge::PaintAfterChildren(BView* view, QWidget* overlay, const QRect& rect) {
  QPainter painter(overlay);
  view->fPainter = &painter;
  view->DrawAfterChildren(to_brect(rect));
  view->fPainter = nullptr;
}

bool ViewBridge::eventFilter(QObject*, QEvent* event) {
  uint32 what = 0;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press; here it is one more press, and
    // "clicks" tells them apart.
    case QEvent::MouseButtonDblClick: what = B_MOUSE_DOWN; break;
    case QEvent::MouseMove: what = B_MOUSE_MOVED; break;
    case QEvent::MouseButtonRelease: what = B_MOUSE_UP; break;
    default: return false;
  }
  BWindow* window = fView->Window();
  if (window == nullptr) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (what == B_MOUSE_MOVED && mouse->buttons() == Qt::NoButton) return false;
  bigtime_t now = system_time();
  QPointF local = mouse->position();
  QPointF global = mouse->globalPosition();
  BMessage message(what);
  message.AddInt64("when", now);
  message.AddPoint("where", BPoint(float(local.x()), float(local.y())));
  message.AddPoint("be:screen_where", BPoint(float(global.x()), float(global.y())));
  message.AddInt32("modifiers", int32(modifiers_from_qt(mouse->modifiers())));
  // On a release Qt has already taken the button out: letting go of the left one alone gives 0.
  message.AddInt32("buttons", int32(buttons_from_qt(mouse->buttons())));
  if (what == B_MOUSE_DOWN) message.AddInt32("clicks", count_click(now, global.toPoint()));
  if (what == B_MOUSE_MOVED) message.AddInt32("be:transit", int32(B_INSIDE_VIEW));
  window->PostMessage(&message, fView);
  return fConsumeMouse;
}

}  // namespace kalvo_interface
