#include "InterfaceTesting.h"

#include <InterfaceDefs.h>
#include <Window.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace kalvo_testing {

namespace {

std::function<void(QWidget*)>& hook() {
  static std::function<void(QWidget*)> h;
  return h;
}

// Sees every box shown on the main thread; a modal one is handed to the hook once its nested
// loop runs, so the hook's keys and clicks reach a box that can answer them.
class ModalWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show || !hook()) return false;
    auto* box = qobject_cast<QMessageBox*>(object);
    if (box == nullptr || !box->isModal()) return false;
    QPointer<QMessageBox> target(box);
    QTimer::singleShot(0, box, [target] {
      if (!target.isNull() && hook()) hook()(target.data());
    });
    return false;
  }
};

void watch_application() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr) app->installEventFilter(new ModalWatch(app));
}

// Qt keeps the modifiers of the last key event it delivered; this widget takes those events.
class KeyReceiver : public QWidget {
 protected:
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
  void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
};

}  // namespace

void set_modal_hook(std::function<void(QWidget*)> h) {
  // Runs now when the application object exists and again for every one made later.
  static const bool watching = (qAddPreRoutine(watch_application), true);
  (void)watching;
  hook() = std::move(h);
}

void hold_modifiers(uint32_t modifiers) {
  struct Key {
    uint32_t bits;
    Qt::KeyboardModifier modifier;
    Qt::Key key;
  };
  static constexpr Key kKeys[] = {
      {B_SHIFT_KEY, Qt::ShiftModifier, Qt::Key_Shift},
      {B_COMMAND_KEY | B_CONTROL_KEY, Qt::ControlModifier, Qt::Key_Control},
      {B_OPTION_KEY, Qt::AltModifier, Qt::Key_Alt},
      {B_MENU_KEY, Qt::MetaModifier, Qt::Key_Meta},
  };
  Qt::KeyboardModifiers held;
  Qt::Key last = Qt::Key_Shift;
  for (const Key& k : kKeys) {
    if ((modifiers & k.bits) == 0) continue;
    held |= k.modifier;
    last = k.key;
  }
  KeyReceiver receiver;
  if (held != Qt::NoModifier) QTest::keyPress(&receiver, last, held);
  else QTest::keyRelease(&receiver, last, held);
}

QImage grab_window(BWindow* window) {
  if (window == nullptr || window->Widget() == nullptr) return QImage();
  return window->Widget()->grab().toImage();
}

bool save_window_image(BWindow* window, const char* path) {
  QImage image = grab_window(window);
  return !image.isNull() && path != nullptr && image.save(QString::fromUtf8(path), "PNG");
}

}  // namespace kalvo_testing
