// BBitmap: an image in memory: 8-bit indices into the system colour map (B_CMAP8, the icons'
// format, rows padded to 4 bytes) or 32-bit B_RGB32/B_RGBA32 (bytes blue, green, red, alpha).
#pragma once

#include <Archiving.h>
#include <InterfaceDefs.h>

#include <vector>

class QImage;

class BBitmap : public BArchivable {
 public:
  BBitmap(BRect bounds, color_space space, bool acceptsViews = false, bool needsContiguous = false);
  explicit BBitmap(const BBitmap* source);
  ~BBitmap() override;

  status_t InitCheck() const { return fBits.empty() ? B_NO_MEMORY : B_OK; }
  bool IsValid() const { return InitCheck() == B_OK; }
  BRect Bounds() const { return fBounds; }
  color_space ColorSpace() const { return fSpace; }
  void* Bits() const { return const_cast<uint8*>(fBits.data()); }
  int32 BitsLength() const { return int32(fBits.size()); }
  int32 BytesPerRow() const { return fBytesPerRow; }

  // Copies length bytes of data, in the colour space given, to offset. 32-bit data written
  // into a B_CMAP8 bitmap is mapped to the nearest colour of the system map (alpha below 128
  // becomes the transparent index).
  void SetBits(const void* data, int32 length, int32 offset, color_space space);

  // The image as Qt draws it; transparentMagic: the transparent index/colour is see-through.
  QImage ToImage(bool transparentMagic = true) const;
  // A new bitmap of the image (scaled to bounds) in the colour space given.
  static BBitmap* FromImage(const QImage& image, BRect bounds, color_space space);

 private:
  BRect fBounds;
  color_space fSpace;
  int32 fBytesPerRow = 0;
  std::vector<uint8> fBits;
};
