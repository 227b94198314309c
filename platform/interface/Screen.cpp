/*
 * Answers for the screen a window is on, or else the primary one, through QScreen, and maps
 * colours to palette indices with the system colour map.
 */
#include "Screen.h"

#include "Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

BScreen::BScreen(screen_id id) {
  fValid = id.id == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::primaryScreen() != nullptr;
}

BScreen::BScreen(BWindow* window) : BScreen(B_MAIN_SCREEN_ID) { fWindow = window; }

BRect BScreen::Frame() const {
  if (!fValid) return BRect();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (fWindow != nullptr && fWindow->Widget()->screen() != nullptr) screen = fWindow->Widget()->screen();
  QRect g = screen->geometry();
  return BRect(float(g.left()), float(g.top()), float(g.left() + g.width() - 1),
               float(g.top() + g.height() - 1));
}

uint8 BScreen::IndexForColor(rgb_color c) const {
  if (c.alpha < 128) return B_TRANSPARENT_MAGIC_CMAP8;
  // Five bits of each channel form a 15-bit index: pure red (255, 0, 0) looks up 31 << 10 = 31744.
  return system_colors()->index_map[((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3)];
}
