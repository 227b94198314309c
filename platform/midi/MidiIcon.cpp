// Icon publishing (MidiIcon.h). Only a tiny palette PNG is needed, so it is written here
// with zlib rather than pulling in an image library; Qt Core does the base64.
#include <MidiIcon.h>

#include <Message.h>
#include <Midi2Defs.h>

#include <QByteArray>

#include <jack/metadata.h>
#include <jack/uuid.h>

#include <zlib.h>

#include <vector>

namespace kalvo_midi {

namespace {

// The colour map: a 6×6×6 cube in the first 216 entries, a grey ramp after it, and 255
// transparent, so icons drawn in our own colour map come out as drawn.
void Palette(std::vector<uint8>* rgb, std::vector<uint8>* alpha) {
  rgb->resize(256 * 3);
  alpha->assign(256, 255);
  for (int i = 0; i < 256; ++i) {
    uint8 r, g, b;
    if (i < 216) {
      r = uint8((i / 36) * 51);
      g = uint8(((i / 6) % 6) * 51);
      b = uint8((i % 6) * 51);
    } else {
      r = g = b = uint8((i - 216) * 255 / 39);
    }
    (*rgb)[i * 3] = r;
    (*rgb)[i * 3 + 1] = g;
    (*rgb)[i * 3 + 2] = b;
  }
  (*alpha)[255] = 0;
}

void Put32(std::vector<uint8>* out, uint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8(value >> shift));
}

void Chunk(std::vector<uint8>* png, const char* type, const std::vector<uint8>& data) {
  Put32(png, uint32(data.size()));
  const size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  Put32(png, uint32(crc32(0, png->data() + start, uInt(png->size() - start))));
}

}  // namespace

std::string IconToPngBase64(const uint8* indices, int side, int scale) {
  if (indices == nullptr || side <= 0 || scale <= 0) return {};
  const int out = side * scale;
  std::vector<uint8> raw;  // filter byte 0 then one index per pixel, per row
  raw.reserve(size_t(out) * size_t(out + 1));
  for (int y = 0; y < out; ++y) {
    raw.push_back(0);
    for (int x = 0; x < out; ++x) raw.push_back(indices[(y / scale) * side + x / scale]);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8> header;
  Put32(&header, uint32(out));
  Put32(&header, uint32(out));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit, palette, deflate, no filter, no interlace
  Chunk(&png, "IHDR", header);
  std::vector<uint8> rgb, alpha;
  Palette(&rgb, &alpha);
  Chunk(&png, "PLTE", rgb);
  Chunk(&png, "tRNS", alpha);
  Chunk(&png, "IDAT", packed);
  Chunk(&png, "IEND", {});
  return QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()))
      .toBase64()
      .toStdString();
}

void PublishIcons(jack_client_t* client, const BMessage& properties) {
  struct Icon {
    const char* field;
    type_code type;
    int side, scale;
    const char* key;
  };
  const Icon icons[] = {
      {B_MIDI_LARGE_ICON_NAME, B_LARGE_ICON_TYPE, 32, 2, JACK_METADATA_ICON_LARGE},
      {B_MIDI_MINI_ICON_NAME, B_MINI_ICON_TYPE, 16, 1, JACK_METADATA_ICON_SMALL}};
  char* uuidText = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
  if (uuidText == nullptr) return;
  jack_uuid_t uuid;
  const bool parsed = jack_uuid_parse(uuidText, &uuid) == 0;
  jack_free(uuidText);
  if (!parsed) return;
  for (const Icon& icon : icons) {
    const void* data = nullptr;
    ssize_t size = 0;
    if (properties.FindData(icon.field, icon.type, &data, &size) != B_OK ||
        size != icon.side * icon.side)
      continue;
    const std::string png = IconToPngBase64(static_cast<const uint8*>(data), icon.side, icon.scale);
    if (!png.empty()) jack_set_property(client, uuid, icon.key, png.c_str(), "image/png;base64");
  }
}

}  // namespace kalvo_midi
