/*
 * Keeps one replaceable hook for modal boxes and renders a window's widget to an image or a PNG
 * file.
 */
#include "InterfaceTesting.h"

#include "Window.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kalvo_testing {

namespace {
// A static inside the function is made at its first use, whatever the order of start-up.
std::function<void(QWidget*)>& hook() {
  static std::function<void(QWidget*)> h;
  return h;
}
}  // namespace

void set_modal_hook(std::function<void(QWidget*)> h) { hook() = std::move(h); }

const std::function<void(QWidget*)>& modal_hook() { return hook(); }

QImage grab_window(BWindow* window) {
  if (window == nullptr || window->Widget() == nullptr) return QImage();
  return window->Widget()->grab().toImage();
}

bool save_window_image(BWindow* window, const char* path) {
  QImage image = grab_window(window);
  return !image.isNull() && path != nullptr && image.save(QString::fromUtf8(path), "PNG");
}

}  // namespace kalvo_testing
