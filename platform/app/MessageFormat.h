// The flattened form of a BMessage (layout in docs/flattened-message.md). Internal to the app
// kit: BMessage's own Flatten/Unflatten are the interface.
#pragma once

#include "Message.h"

#include <memory>

class BMessageCodec {
 public:
  static constexpr char kMagic[4] = {'K', 'V', 'M', 'F'};
  static constexpr uint16 kVersion = 1;
  static constexpr size_t kHeaderSize = 20;

  // Byte size of every value of a built-in fixed-size type; 0 for other types.
  static size_t FixedSizeOf(type_code type);
  // Checks one value as a reader would. A message value is parsed at nesting level depth and
  // handed back in *nested.
  static status_t CheckValue(type_code type, bool fixedSize, const char* data, size_t size,
                             int32 depth, std::unique_ptr<BMessage>* nested);
  static size_t FlattenedSize(const BMessage& message);
  // Writes exactly FlattenedSize(message) bytes.
  static void Write(const BMessage& message, char* out);
  // Validates the header and answers the total size it announces.
  static status_t ReadHeader(const char* data, size_t size, size_t* totalSize);
  // Parses one message of level depth (1 for the outermost) from the first bytes of data.
  static status_t Parse(const char* data, size_t size, int32 depth, BMessage* out, size_t* used);
};
