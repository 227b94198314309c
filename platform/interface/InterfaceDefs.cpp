#include "InterfaceDefs.h"

#include "InterfacePrivate.h"

#include <QGuiApplication>

#include <memory>
#include <mutex>

rgb_color ui_color(color_which which) {
  switch (which) {
    case B_PANEL_BACKGROUND_COLOR: return B_PANEL_GREY;
    case B_MENU_BACKGROUND_COLOR: return B_PANEL_GREY;
    case B_DOCUMENT_BACKGROUND_COLOR:
    case B_CONTROL_BACKGROUND_COLOR: return {255, 255, 255, 255};
    case B_KEYBOARD_NAVIGATION_COLOR: return {0, 0, 229, 255};
    default: return {0, 0, 0, 255};
  }
}

namespace {

// Our own map: a grey ramp, a 6 × 6 × 6 colour cube, the greys and tints the system's
// drawing uses, and the transparent index last.
std::unique_ptr<color_map> make_color_map() {
  auto map = std::make_unique<color_map>();
  map->id = 1;
  int i = 0;
  for (; i < 32; i++) {
    auto v = uint8(i * 255 / 31);
    map->color_list[i] = {v, v, v, 255};
  }
  for (int r = 0; r < 6; r++)
    for (int g = 0; g < 6; g++)
      for (int b = 0; b < 6; b++)
        map->color_list[i++] = {uint8(r * 51), uint8(g * 51), uint8(b * 51), 255};
  const rgb_color extra[] = {{216, 216, 216, 255}, {152, 152, 152, 255}, {239, 239, 239, 255},
                             {179, 179, 179, 255}, {96, 96, 96, 255},    {184, 184, 184, 255},
                             {255, 220, 220, 255}};
  for (const rgb_color& c : extra) map->color_list[i++] = c;
  map->color_list[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_COLOR;
  for (int c = 0; c < 256; c++) map->inversion_map[c] = uint8(255 - c);
  for (int rgb = 0; rgb < 32768; rgb++) {
    int r = ((rgb >> 10) & 31) * 255 / 31;
    int g = ((rgb >> 5) & 31) * 255 / 31;
    int b = (rgb & 31) * 255 / 31;
    int best = 0;
    int bestDistance = 1 << 30;
    for (int c = 0; c < 255; c++) {
      const rgb_color& p = map->color_list[c];
      int dr = r - p.red;
      int dg = g - p.green;
      int db = b - p.blue;
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = c;
      }
    }
    map->index_map[rgb] = uint8(best);
  }
  return map;
}

}  // namespace

const color_map* system_colors() {
  static std::once_flag once;
  static std::unique_ptr<color_map> map;
  std::call_once(once, [] { map = make_color_map(); });
  return map.get();
}

uint32 modifiers() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    return kalvo_interface::modifiers_from_qt(QGuiApplication::queryKeyboardModifiers());
  if (QCoreApplication::instance() != nullptr) return 0;  // a program without a display
  // Before the application object: ask the display through a short-lived Qt application.
  static int argc = 1;
  static char name[] = "kalvo";
  static char* argv[] = {name, nullptr};
  uint32 result = 0;
  {
    QGuiApplication display(argc, argv);
    result = kalvo_interface::modifiers_from_qt(QGuiApplication::queryKeyboardModifiers());
  }
  return result;
}
