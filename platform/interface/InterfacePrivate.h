// Glue between the interface kit's objects and Qt. Not for use outside platform/interface
// and platform/tracker.
#pragma once

#include <InterfaceDefs.h>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QKeyEvent;

class BMessage;
class BView;
class BWindow;

namespace kalvo_interface {

// Labels are shown literally: a '&' is not a mnemonic in Qt's buttons, boxes and menus.
QString literal_label(const char* text);
QString from_utf8(const char* text);
inline QColor to_qcolor(rgb_color c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// The view and window a widget belongs to (walking up to the nearest that has one).
BView* view_of(const QObject* widget);
BWindow* window_of(const QObject* widget);

// The modifier bits of Qt's modifiers (Ctrl is Command and Control, Alt is Option).
uint32 modifiers_from_qt(Qt::KeyboardModifiers mods);
uint32 buttons_from_qt(Qt::MouseButtons buttons);

// Sends a key event to a widget past the key filter (a key a view handed back to Qt).
void reinject_key(QWidget* target, QKeyEvent* event);

// Makes sure the application-wide key filter is installed; windows call it.
void install_key_filter();

// Plain views paint through the view's hooks.
class ViewWidget : public QWidget {
 public:
  explicit ViewWidget(BView* view);
  // Paints DrawAfterChildren() over the children; transparent for the mouse.
  QWidget* Overlay() const { return fOverlay; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BView* fView;
  QWidget* fOverlay = nullptr;
};

// Turns a view widget's mouse events into messages for the view's window.
class ViewBridge : public QObject {
 public:
  ViewBridge(BView* view, bool consumeMouse);
  bool eventFilter(QObject* watched, QEvent* event) override;
  static void PaintAfterChildren(BView* view, QWidget* overlay, const QRect& rect);
  static void Paint(BView* view, QWidget* widget, const QRect& rect);

 private:
  BView* fView;
  bool fConsumeMouse;
};

// Counts clicks the way the desktop does: presses close in time and place, whatever button.
int32 count_click(bigtime_t when, QPoint globalPos);

// Marks a message as delivered by a drop from another program at a screen point.
void mark_dropped(BMessage* message, BPoint screenPoint);

}  // namespace kalvo_interface
