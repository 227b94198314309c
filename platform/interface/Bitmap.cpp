/*
 * Holds pixels in a byte vector and converts them between the system colour map, 8-bit grey and
 * 32-bit layouts, and to and from QImage. An empty vector is the mark of an invalid bitmap, which
 * the conversions test before touching pixels. Rows may end in padding, so pixel positions are
 * worked out from fBytesPerRow and not from the width.
 */
#include "Bitmap.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace {
// 0 means an unsupported colour space, which leaves the bitmap invalid.
int32 bytes_per_pixel(color_space space) {
  switch (space) {
    case B_CMAP8:
    case B_GRAY8: return 1;
    case B_RGB32:
    case B_RGBA32: return 4;
    default: return 0;
  }
}
}  // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool, bool) : fBounds(bounds), fSpace(space) {
  int32 bpp = bytes_per_pixel(space);
  if (bpp == 0 || !bounds.IsValid()) return;
  // A rectangle's width is right minus left, so bounds from 0 to 31 hold 32 pixels.
  int32 width = bounds.IntegerWidth() + 1;
  int32 height = bounds.IntegerHeight() + 1;
  // At the limit, 16384 x 16384 x 4 bytes is 2^30, which still fits the int32 that BitsLength()
  // returns.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  // Rounds up to a multiple of 4: 33 one-byte pixels give (33 + 3) & ~3 = 36 bytes.
  fBytesPerRow = (width * bpp + 3) & ~3;
  fBits.assign(size_t(fBytesPerRow) * size_t(height),
               space == B_CMAP8 ? B_TRANSPARENT_MAGIC_CMAP8 : 0);
}

// Copies the pixels into storage of its own. A null source gives an invalid bitmap.
BBitmap::BBitmap(const BBitmap* source)
    : fBounds(source != nullptr ? source->fBounds : BRect()),
      fSpace(source != nullptr ? source->fSpace : B_NO_COLOR_SPACE) {
  if (source == nullptr) return;
  fBytesPerRow = source->fBytesPerRow;
  fBits = source->fBits;
}

BBitmap::~BBitmap() = default;

static uint8 nearest_index(uint8 r, uint8 g, uint8 b, uint8 a) {
  if (a < 128) return B_TRANSPARENT_MAGIC_CMAP8;
  // Five bits of each channel form the index: 255, 128, 0 gives 31 << 10 | 16 << 5 | 0 = 32256.
  return system_colors()->index_map[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space) {
  if (data == nullptr || length <= 0 || offset < 0 || !IsValid()) return;
  const auto* src = static_cast<const uint8*>(data);
  if (space == fSpace) {
    if (offset >= BitsLength()) return;
    // In the same colour space offset counts bytes, padding included, and data beyond the end is
    // cut off.
    std::memcpy(fBits.data() + offset, src, size_t(std::min(length, BitsLength() - offset)));
    return;
  }
  // The one conversion done is 32-bit to B_CMAP8; other pairs leave the bitmap as it is.
  if (fSpace != B_CMAP8 || (space != B_RGB32 && space != B_RGBA32)) return;
  // 32-bit input is read as packed rows of the bitmap's width.
  int32 width = fBounds.IntegerWidth() + 1;
  int32 pixels = length / 4;
  // Here offset counts pixels without padding. With width 33 and 36-byte rows, pixel 40 is row 1,
  // column 7, so byte 43.
  int32 first = offset;
  for (int32 i = 0; i < pixels; i++) {
    int32 p = first + i;
    int32 row = p / width;
    int32 col = p % width;
    size_t at = size_t(row) * size_t(fBytesPerRow) + size_t(col);
    if (at >= fBits.size()) break;
    const uint8* px = src + size_t(i) * 4;
    // The fourth byte of B_RGB32 is not read as alpha; the pixel counts as opaque.
    uint8 alpha = space == B_RGBA32 ? px[3] : 255;
    fBits[at] = nearest_index(px[2], px[1], px[0], alpha);
  }
}

QImage BBitmap::ToImage(bool transparentMagic) const {
  if (!IsValid()) return QImage();
  int width = fBounds.IntegerWidth() + 1;
  int height = fBounds.IntegerHeight() + 1;
  QImage image(width, height, QImage::Format_ARGB32);
  const color_map* map = system_colors();
  for (int y = 0; y < height; y++) {
    const uint8* row = fBits.data() + size_t(y) * size_t(fBytesPerRow);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; x++) {
      switch (fSpace) {
        case B_CMAP8: {
          uint8 index = row[x];
          rgb_color c = map->color_list[index];
          // The index keeps its colour from the map and only loses its alpha.
          bool clear = transparentMagic && index == B_TRANSPARENT_MAGIC_CMAP8;
          out[x] = qRgba(c.red, c.green, c.blue, clear ? 0 : 255);
          break;
        }
        case B_GRAY8: out[x] = qRgb(row[x], row[x], row[x]); break;
        case B_RGB32: {
          const uint8* px = row + x * 4;
          out[x] = qRgb(px[2], px[1], px[0]);
          break;
        }
        // B_RGBA32 is the only valid space left for this case.
        default: {
          const uint8* px = row + x * 4;
          out[x] = qRgba(px[2], px[1], px[0], transparentMagic ? px[3] : 255);
          break;
        }
      }
    }
  }
  return image;
}

// The caller owns the result. With unusable bounds or space it is an invalid bitmap, and with a
// null image it keeps its initial fill, so callers should test IsValid() and not for nullptr.
BBitmap* BBitmap::FromImage(const QImage& image, BRect bounds, color_space space) {
  auto* bitmap = new BBitmap(bounds, space);
  if (!bitmap->IsValid() || image.isNull()) return bitmap;
  int width = bounds.IntegerWidth() + 1;
  int height = bounds.IntegerHeight() + 1;
  // Ignoring the aspect ratio makes the result exactly width by height, which the loops below rely
  // on.
  QImage scaled = image.convertToFormat(QImage::Format_ARGB32)
                      .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (int y = 0; y < height; y++) {
    const auto* in = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
    uint8* row = bitmap->fBits.data() + size_t(y) * size_t(bitmap->fBytesPerRow);
    for (int x = 0; x < width; x++) {
      QRgb p = in[x];
      if (space == B_CMAP8) {
        row[x] = nearest_index(uint8(qRed(p)), uint8(qGreen(p)), uint8(qBlue(p)), uint8(qAlpha(p)));
      } else if (space == B_GRAY8) {
        row[x] = uint8(qGray(p));
      } else {
        uint8* px = row + x * 4;
        px[0] = uint8(qBlue(p));
        px[1] = uint8(qGreen(p));
        px[2] = uint8(qRed(p));
        // Stored for B_RGB32 too, though ToImage() ignores it there.
        px[3] = uint8(qAlpha(p));
      }
    }
  }
  return bitmap;
}
