/*
 * Picks an icon from the compiled-in table by size, either decoded and fitted to the size asked
 * for or as the stored PNG bytes.
 */
#include "AppIcons.h"

#include "AppIconData.h"

QImage kalvo_app_icon(int size) {
  const AppIconData* best = nullptr;
  for (const AppIconData& icon : kAppIcons) {
    if (icon.size >= size && (best == nullptr || icon.size < best->size)) best = &icon;
  }
  // The request is larger than every drawing, so the last one in the table gets enlarged.
  if (best == nullptr) best = &kAppIcons[kAppIconCount - 1];
  QImage image = QImage::fromData(best->png, int(best->length), "PNG");
  if (image.width() != size) image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

std::vector<int> kalvo_app_icon_sizes() {
  std::vector<int> sizes;
  for (const AppIconData& icon : kAppIcons) sizes.push_back(icon.size);
  return sizes;
}

std::string_view kalvo_app_icon_png(int size) {
  for (const AppIconData& icon : kAppIcons)
    if (icon.size == size) return {reinterpret_cast<const char*>(icon.png), icon.length};
  return {};
}
