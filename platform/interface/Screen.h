// BScreen: the desktop's screen (the main screen is the primary one).
#pragma once

#include <InterfaceDefs.h>

class BWindow;

struct screen_id {
  int32 id;
};
constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
 public:
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
  explicit BScreen(BWindow* window);

  bool IsValid() const { return fValid; }
  // The screen in desktop coordinates, edges inclusive; an 800 × 600 screen is (0, 0, 799, 599).
  BRect Frame() const;
  color_space ColorSpace() const { return B_RGB32; }
  const color_map* ColorMap() const { return system_colors(); }
  uint8 IndexForColor(rgb_color color) const;
  uint8 IndexForColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) const {
    return IndexForColor(make_color(r, g, b, a));
  }
  rgb_color ColorForIndex(uint8 index) const { return system_colors()->color_list[index]; }

 private:
  bool fValid = false;
  BWindow* fWindow = nullptr;
};
