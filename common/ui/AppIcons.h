// The program's icon, drawn for it (resources/icons) and compiled in.
#pragma once

#include <QImage>

// The icon at size × size: the drawing made for that size when there is one (16, 32, 48,
// 64, 128, 256), else the next larger one scaled down.
QImage kalvo_app_icon(int size);
