/*
 * Checks the system colour map against a slow but simple reference. The first test searches the
 * palette for each of the 32768 15-bit colours and compares the result with index_map; the second
 * pins single palette entries.
 */
#include <InterfaceDefs.h>

#include <gtest/gtest.h>

namespace {

// The nearest entry by a search of every opaque entry, the lowest index among equals.
uint8 nearest_by_search(const color_map& map, int r, int g, int b) {
  // The start distance exceeds the largest possible one, 3 * 255 * 255 = 195075, and the strict
  // comparison keeps the lowest index among equals.
  int best = 0;
  int bestDistance = 1 << 30;
  for (int c = 0; c < B_TRANSPARENT_MAGIC_CMAP8; c++) {
    const rgb_color& p = map.color_list[c];
    const int d = (r - p.red) * (r - p.red) + (g - p.green) * (g - p.green) + (b - p.blue) * (b - p.blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return uint8(best);
}

TEST(ColorMap, EveryColourMapsToItsNearestEntryAndTheLowestOfEquals) {
  const color_map& map = *system_colors();
  int wrong = 0;
  for (int rgb = 0; rgb < 32768; rgb++) {
    // Stretches five bits to 0..255 with the fraction cut off: 31 gives 255 and 16 gives 131.
    const int r = ((rgb >> 10) & 31) * 255 / 31;
    const int g = ((rgb >> 5) & 31) * 255 / 31;
    const int b = (rgb & 31) * 255 / 31;
    const uint8 expected = nearest_by_search(map, r, g, b);
    // The count rises on each mismatch, but only the first five are printed.
    if (map.index_map[rgb] != expected && wrong++ < 5)
      ADD_FAILURE() << "colour " << r << "," << g << "," << b << ": " << int(map.index_map[rgb])
                    << " instead of " << int(expected);
  }
  EXPECT_EQ(wrong, 0);
}

// Entries the drawing relies on.
TEST(ColorMap, HoldsTheRampTheCubeAndTheTintsWithTheTransparentIndexLast) {
  const color_map& map = *system_colors();
  struct Case {
    int index;
    rgb_color colour;
  };
  // The cube starts at 32 with six levels per channel, 51 apart: 5, 2, 1 gives index 225 and the
  // colour 255, 102, 51.
  const Case cases[] = {{0, {0, 0, 0, 255}},          {31, {255, 255, 255, 255}},
                        {32, {0, 0, 0, 255}},         {32 + 36 * 5 + 6 * 2 + 1, {255, 102, 51, 255}},
                        {247, {255, 255, 255, 255}},  {248, B_PANEL_GREY},
                        {254, {255, 220, 220, 255}},  {B_TRANSPARENT_MAGIC_CMAP8, B_TRANSPARENT_COLOR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const rgb_color& got = map.color_list[c.index];
    EXPECT_EQ(got.red, c.colour.red);
    EXPECT_EQ(got.green, c.colour.green);
    EXPECT_EQ(got.blue, c.colour.blue);
    EXPECT_EQ(got.alpha, c.colour.alpha);
  }
  // Pure white is the ramp's end, the lowest of the entries that hold it.
  EXPECT_EQ(map.index_map[32767], 31);
}

}  // namespace
