// Colours and sizes of the main view and its channel rows.
#pragma once

#include <InterfaceDefs.h>
#include <SupportDefs.h>

inline constexpr rgb_color COLOR_FLASH = {255, 220, 220, 255};
inline constexpr rgb_color COLOR_WHITE = {255, 255, 255, 255};
inline constexpr rgb_color COLOR_BEVEL_LEFTTOP1 = {152, 152, 152, 255};
inline constexpr rgb_color COLOR_BEVEL_LEFTTOP2 = {239, 239, 239, 255};
inline constexpr rgb_color COLOR_BEVEL_RIGHTBOTTOM1 = {179, 179, 179, 255};
inline constexpr rgb_color COLOR_BEVEL_RIGHTBOTTOM2 = {96, 96, 96, 255};
inline constexpr rgb_color COLOR_BEVEL_RIGHTBOTTOM3 = {184, 184, 184, 255};

// A row is 220 × 30; frames are inclusive, so its bounds end at (219, 29).
inline constexpr float ROW_RIGHT = 219;
inline constexpr float ROW_BOTTOM = 29;
inline constexpr BRect ROW_LABEL_FRAME(5, 7, 36, 24);
inline constexpr BRect ROW_FIELD_FRAME(41, 7, 210, 25);
inline constexpr BRect ICON_FRAME(0, 0, 31, 31);
