// The program's icon, drawn for it (resources/icons) and compiled in.
#pragma once

#include <QImage>

#include <string_view>
#include <vector>

// The icon at size × size: the drawing made for that size when there is one (16, 32, 48,
// 64, 128, 256), else the next larger one scaled down.
QImage kalvo_app_icon(int size);

// The sizes there are drawings for, smallest first.
std::vector<int> kalvo_app_icon_sizes();
// The PNG file of the drawing for exactly that size, byte for byte as it is kept in
// resources/icons; empty when there is none.
std::string_view kalvo_app_icon_png(int size);
