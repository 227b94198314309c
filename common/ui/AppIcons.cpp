#include "AppIcons.h"

#include "AppIconData.h"

QImage kalvo_app_icon(int size) {
  const AppIconData* best = nullptr;
  for (const AppIconData& icon : kAppIcons) {
    if (icon.size >= size && (best == nullptr || icon.size < best->size)) best = &icon;
  }
  if (best == nullptr) best = &kAppIcons[kAppIconCount - 1];
  QImage image = QImage::fromData(best->png, int(best->length), "PNG");
  if (image.width() != size) image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}
