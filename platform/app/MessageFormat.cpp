/*
 * Turns a BMessage into one flat block of bytes and back. Write relies on FlattenedSize for the
 * size it announces, and both must walk the fields in the same way. Parse reads the header through
 * ReadHeader, then takes the fields one by one and has CheckValue test each value. A value that is
 * itself a message sends CheckValue back into Parse one level deeper, until the nesting limit
 * stops it.
 */
#include "MessageFormat.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>

// Values are kept in memory as they flatten; that is only little-endian on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the flattened format is little-endian");

namespace {

constexpr uint8 kFieldFixedSize = 0x01;
constexpr size_t kFieldHeaderSize = 4 + 2 + 1 + 1;  // type, name length, flags, reserved

// Reads forward within a fixed range. A Get or Skip that asks for more than is left returns false
// and does not move. Values are copied out with memcpy because they may lie at any alignment.
class Reader {
 public:
  Reader(const char* data, size_t size) : fData(data), fLeft(size) {}
  size_t Left() const { return fLeft; }
  const char* Here() const { return fData; }
  bool Skip(size_t n) {
    if (n > fLeft) return false;
    fData += n;
    fLeft -= n;
    return true;
  }
  template <typename T>
  bool Get(T* v) {
    if (sizeof(T) > fLeft) return false;
    std::memcpy(v, fData, sizeof(T));
    return Skip(sizeof(T));
  }

 private:
  const char* fData;
  size_t fLeft;
};

// Does no bounds checks: the buffer must hold the FlattenedSize of the message being written.
class Writer {
 public:
  explicit Writer(char* out) : fOut(out) {}
  template <typename T>
  void Put(T v) {
    std::memcpy(fOut, &v, sizeof(T));
    fOut += sizeof(T);
  }
  void Bytes(const void* p, size_t n) {
    // An empty container may hand over a null pointer, which memcpy must not get even for zero
    // bytes.
    if (n) std::memcpy(fOut, p, n);
    fOut += n;
  }

 private:
  char* fOut;
};

}  // namespace

size_t BMessageCodec::FixedSizeOf(type_code type) {
  switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
    case B_UINT8_TYPE:
    case B_CHAR_TYPE:
      return 1;
    case B_INT16_TYPE:
    case B_UINT16_TYPE:
      return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
    case B_RGB_COLOR_TYPE:
      return 4;
    case B_INT64_TYPE:
    case B_UINT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINT_TYPE:
    case B_POINTER_TYPE:
    case B_TIME_TYPE:
      return 8;
    case B_RECT_TYPE:
      return 16;
    default:
      return 0;
  }
}

status_t BMessageCodec::CheckValue(type_code type, bool fixedSize, const char* data, size_t size,
                                   int32 depth, std::unique_ptr<BMessage>* nested) {
  if (type == B_ANY_TYPE) return B_BAD_TYPE;
  // A type with a known size must be stored as fixed-size and match that size exactly.
  if (size_t fixed = FixedSizeOf(type)) {
    if (!fixedSize || size != fixed) return B_BAD_DATA;
    // Only 0 and 1 are valid in a C++ bool, so other bytes are refused before anything reads them
    // as one.
    if (type == B_BOOL_TYPE && uint8(data[0]) > 1) return B_BAD_DATA;
    return B_OK;
  }
  switch (type) {
    case B_STRING_TYPE:
      if (fixedSize || size == 0 || data[size - 1] != '\0') return B_BAD_DATA;
      return B_OK;
    case B_REF_TYPE: {
      // directory NUL name NUL, nothing else
      if (fixedSize || size < 2 || data[size - 1] != '\0') return B_BAD_DATA;
      // The search leaves out the last byte, so the closing NUL cannot pass for the separator. For
      // "/a", NUL, "b", NUL the size is 5, the separator is at 2, the name starts at 3 and the
      // second search covers one byte. Either part may be empty.
      const void* first = std::memchr(data, '\0', size - 1);
      if (first == nullptr) return B_BAD_DATA;
      size_t nameStart = size_t(static_cast<const char*>(first) - data) + 1;
      if (std::memchr(data + nameStart, '\0', size - 1 - nameStart) != nullptr) return B_BAD_DATA;
      return B_OK;
    }
    case B_MESSAGE_TYPE: {
      if (fixedSize) return B_BAD_DATA;
      auto message = std::make_unique<BMessage>();
      size_t used = 0;
      status_t status = Parse(data, size, depth, message.get(), &used);
      // Only B_UNSUPPORTED is passed on. Other errors become B_BAD_DATA, so a broken inner message
      // does not make the outer one look like B_NOT_A_MESSAGE.
      if (status != B_OK) return status == B_UNSUPPORTED ? B_UNSUPPORTED : B_BAD_DATA;
      if (used != size) return B_BAD_DATA;
      if (nested) *nested = std::move(message);
      return B_OK;
    }
    default:
      // Types without a rule of their own are taken as raw bytes. They may be empty only when each
      // value has its own length.
      if (fixedSize && size == 0) return B_BAD_DATA;
      return B_OK;
  }
}

// For a single int32 field "x" with two values: header 20, field header 8, name 1, count 4, item
// size 4 and data 8, 45 in all.
size_t BMessageCodec::FlattenedSize(const BMessage& message) {
  size_t total = kHeaderSize;
  for (const BMessage::Field& field : message.fFields) {
    total += kFieldHeaderSize + field.name.size() + 4;
    if (field.fixedSize) {
      total += 4 + field.items.size();
    } else {
      for (const BMessage::Value& value : field.values) total += 4 + value.bytes.size();
    }
  }
  return total;
}

void BMessageCodec::Write(const BMessage& message, char* out) {
  Writer w(out);
  w.Bytes(kMagic, 4);
  w.Put<uint16>(kVersion);
  w.Put<uint16>(0);
  // Parse must use up exactly this many bytes, so a change to the layout below has to be made in
  // FlattenedSize too.
  w.Put<uint32>(uint32(FlattenedSize(message)));
  w.Put<uint32>(message.what);
  w.Put<uint32>(uint32(message.fFields.size()));
  for (const BMessage::Field& field : message.fFields) {
    w.Put<uint32>(field.type);
    w.Put<uint16>(uint16(field.name.size()));
    w.Put<uint8>(field.fixedSize ? kFieldFixedSize : 0);
    w.Put<uint8>(0);
    w.Bytes(field.name.data(), field.name.size());
    w.Put<uint32>(uint32(field.Count()));
    if (field.fixedSize) {
      w.Put<uint32>(uint32(field.itemSize));
      w.Bytes(field.items.data(), field.items.size());
    } else {
      for (const BMessage::Value& value : field.values) {
        w.Put<uint32>(uint32(value.bytes.size()));
        w.Bytes(value.bytes.data(), value.bytes.size());
      }
    }
  }
}

status_t BMessageCodec::ReadHeader(const char* data, size_t size, size_t* totalSize) {
  if (size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0) return B_NOT_A_MESSAGE;
  Reader r(data + 4, size - 4);
  uint16 version = 0, flags = 0;
  uint32 total = 0;
  // The results need no test: the size check above guarantees these eight bytes.
  r.Get(&version);
  r.Get(&flags);
  r.Get(&total);
  if (version == 0) return B_BAD_DATA;
  // Tested before the flags, so a newer version is reported as unsupported and not as bad data.
  if (version > kVersion) return B_UNSUPPORTED;
  if (flags != 0 || total < kHeaderSize || total > BMessage::kMaxFlattenedSize) return B_BAD_DATA;
  *totalSize = total;
  return B_OK;
}

status_t BMessageCodec::Parse(const char* data, size_t size, int32 depth, BMessage* out,
                              size_t* used) {
  if (depth > BMessage::kMaxNestingDepth) return B_BAD_DATA;
  size_t total = 0;
  if (status_t status = ReadHeader(data, size, &total); status != B_OK) return status;
  // Data may go on after the message; used tells the caller where it ended.
  if (total > size) return B_BAD_DATA;

  // Starts after the magic, version, flags and total size (4 + 2 + 2 + 4 bytes) and ends at the
  // announced total.
  Reader r(data + 12, total - 12);
  // Fields are collected here first, so out stays unchanged when parsing fails.
  BMessage message;
  uint32 fieldCount = 0;
  // The views point into data and not into the field names, so moving a field into the message
  // leaves them valid.
  std::unordered_set<std::string_view> names;  // a linear search per field would be quadratic
  r.Get(&message.what);
  r.Get(&fieldCount);
  for (uint32 i = 0; i < fieldCount; i++) {
    BMessage::Field field;
    uint16 nameLength = 0;
    uint8 flags = 0, reserved = 0;
    uint32 count = 0;
    if (!r.Get(&field.type) || !r.Get(&nameLength) || !r.Get(&flags) || !r.Get(&reserved))
      return B_BAD_DATA;
    if ((flags & ~kFieldFixedSize) != 0 || reserved != 0 || nameLength == 0 ||
        nameLength > r.Left())
      return B_BAD_DATA;
    std::string_view name(r.Here(), nameLength);
    r.Skip(nameLength);
    if (name.find('\0') != std::string_view::npos || !names.insert(name).second) return B_BAD_DATA;
    field.name.assign(name);
    field.fixedSize = (flags & kFieldFixedSize) != 0;
    if (!r.Get(&count) || count == 0) return B_BAD_DATA;

    if (field.fixedSize) {
      uint32 itemSize = 0;
      if (!r.Get(&itemSize) || itemSize == 0) return B_BAD_DATA;
      // Checked against what is left before anything is allocated.
      if (uint64(itemSize) * count > r.Left()) return B_BAD_DATA;
      // The product above is taken in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32
      // bits and pass. After it, every offset here stays inside the data.
      for (uint32 k = 0; k < count; k++) {
        status_t status = CheckValue(field.type, true, r.Here() + size_t(k) * itemSize, itemSize,
                                     depth + 1, nullptr);
        if (status != B_OK) return status == B_BAD_TYPE ? B_BAD_DATA : status;
      }
      field.itemSize = itemSize;
      field.items.assign(r.Here(), r.Here() + size_t(itemSize) * count);
      r.Skip(size_t(itemSize) * count);
    } else {
      // Each value needs at least its four-byte length, so 100 bytes left allow at most 25 values.
      // This keeps the reserve below in proportion to the input.
      if (count > r.Left() / 4) return B_BAD_DATA;
      field.values.reserve(count);
      for (uint32 k = 0; k < count; k++) {
        uint32 valueSize = 0;
        if (!r.Get(&valueSize) || valueSize > r.Left()) return B_BAD_DATA;
        BMessage::Value value;
        status_t status =
            CheckValue(field.type, false, r.Here(), valueSize, depth + 1, &value.nested);
        if (status != B_OK) return status == B_BAD_TYPE ? B_BAD_DATA : status;
        // A message value keeps its flattened bytes as well as the parsed message in nested, since
        // FlattenedSize and Write use only the bytes.
        value.bytes.assign(r.Here(), r.Here() + valueSize);
        r.Skip(valueSize);
        field.values.push_back(std::move(value));
      }
    }
    message.fFields.push_back(std::move(field));
  }
  // Bytes left over mean that the announced total and the fields disagree.
  if (r.Left() != 0) return B_BAD_DATA;

  const BMessage::Field* specifiers = message.FindField("specifiers");
  // Starts at the last specifier, so three of them give 2; without a message field of that name it
  // is -1.
  message.fCurSpecifier =
      specifiers && specifiers->type == B_MESSAGE_TYPE ? specifiers->Count() - 1 : -1;
  out->what = message.what;
  out->fFields = std::move(message.fFields);
  out->fCurSpecifier = message.fCurSpecifier;
  *used = total;
  return B_OK;
}
