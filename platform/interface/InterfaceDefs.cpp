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
constexpr int GREYS = 32;
constexpr int CUBE_FIRST = GREYS;
constexpr int CUBE_STEP = 51;
constexpr int TINTS_FIRST = CUBE_FIRST + 6 * 6 * 6;

int squared(int d) { return d * d; }

int distance(const rgb_color& p, int r, int g, int b) {
  return squared(r - p.red) + squared(g - p.green) + squared(b - p.blue);
}

std::unique_ptr<color_map> make_color_map() {
  auto map = std::make_unique<color_map>();
  map->id = 1;
  rgb_color* list = map->color_list;
  int i = 0;
  for (; i < GREYS; i++) {
    auto v = uint8(i * 255 / 31);
    list[i] = {v, v, v, 255};
  }
  for (int r = 0; r < 6; r++)
    for (int g = 0; g < 6; g++)
      for (int b = 0; b < 6; b++)
        list[i++] = {uint8(r * CUBE_STEP), uint8(g * CUBE_STEP), uint8(b * CUBE_STEP), 255};
  const rgb_color extra[] = {{216, 216, 216, 255}, {152, 152, 152, 255}, {239, 239, 239, 255},
                             {179, 179, 179, 255}, {96, 96, 96, 255},    {184, 184, 184, 255},
                             {255, 220, 220, 255}};
  for (const rgb_color& c : extra) list[i++] = c;
  list[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_COLOR;
  for (int c = 0; c < 256; c++) map->inversion_map[c] = uint8(255 - c);

  // The nearest entry to each 15-bit colour, the lowest index among equals. Searching all 255
  // entries for each colour cost most of a start in a debug build, so only the tints are
  // searched one by one. The cube's distance is a sum over the components: its nearest entry
  // is found per component (51 is odd: no component lies halfway). A grey v is at
  // r² + g² + b² − 2·v·(r + g + b) + 3·v², so the nearest grey depends on r + g + b alone.
  int expand[32], cubeIndex[32], cubeDistance[32];
  for (int v = 0; v < 32; v++) {
    expand[v] = v * 255 / 31;
    cubeIndex[v] = (expand[v] + CUBE_STEP / 2) / CUBE_STEP;
    cubeDistance[v] = squared(expand[v] - cubeIndex[v] * CUBE_STEP);
  }
  int greyOf[3 * 255 + 1];
  for (int sum = 0; sum <= 3 * 255; sum++) {
    int best = 0;
    for (int c = 1; c < GREYS; c++) {
      const int v = list[c].red, w = list[best].red;
      if (3 * v * v - 2 * v * sum < 3 * w * w - 2 * w * sum) best = c;
    }
    greyOf[sum] = best;
  }
  for (int rgb = 0; rgb < 32768; rgb++) {
    const int r5 = (rgb >> 10) & 31, g5 = (rgb >> 5) & 31, b5 = rgb & 31;
    const int r = expand[r5], g = expand[g5], b = expand[b5];
    int best = greyOf[r + g + b];
    int bestDistance = distance(list[best], r, g, b);
    const int cube = CUBE_FIRST + cubeIndex[r5] * 36 + cubeIndex[g5] * 6 + cubeIndex[b5];
    const int cubeAt = cubeDistance[r5] + cubeDistance[g5] + cubeDistance[b5];
    if (cubeAt < bestDistance) {
      bestDistance = cubeAt;
      best = cube;
    }
    for (int c = TINTS_FIRST; c < B_TRANSPARENT_MAGIC_CMAP8; c++) {
      const int d = distance(list[c], r, g, b);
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
