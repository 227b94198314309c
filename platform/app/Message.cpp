/*
 * Stores named, typed fields and turns them into bytes and back. Adds and replacements end in Put,
 * which checks a value with BMessageCodec before anything changes; typed lookups go through
 * Locate. Fixed-size values lie packed in one byte array per field, variable ones each in a Value,
 * which for a nested message holds both its bytes and the parsed message. Specifiers are nested
 * messages in one such field, with fCurSpecifier marking the current one. Unflatten parses into a
 * temporary first, so bad input changes nothing.
 */
#include "Message.h"

#include "AppKitPrivate.h"

#include "MessageFormat.h"

#include <DataIO.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSpecifiersField = "specifiers";
constexpr size_t kMaxNameLength = 0xFFFF;

// The rule for names that are stored, removed or located: not null, not empty, and at most 65535
// bytes, the largest length 16 bits can hold.
bool ValidName(const char* name) {
  return name != nullptr && name[0] != '\0' && std::strlen(name) <= kMaxNameLength;
}

// Directory and name, each followed by a NUL: "/tmp" and "a" give 4 + 1 + 1 + 1 = 7 bytes. FindRef
// splits them again at the first NUL.
std::vector<char> RefBytes(const entry_ref& ref) {
  std::vector<char> bytes(ref.directory.begin(), ref.directory.end());
  bytes.push_back('\0');
  bytes.insert(bytes.end(), ref.name.begin(), ref.name.end());
  bytes.push_back('\0');
  return bytes;
}

}  // namespace

// A unique_ptr cannot be copied, so the nested message is cloned and the two values share nothing.
BMessage::Value::Value(const Value& other)
    : bytes(other.bytes), nested(other.nested ? std::make_unique<BMessage>(*other.nested) : nullptr) {}

BMessage::Value& BMessage::Value::operator=(const Value& other) {
  if (this != &other) {
    // Copies first and moves after, so an allocation that throws leaves the old value in place.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

BMessage::BMessage() = default;
BMessage::BMessage(uint32 command) : what(command) {}
// A delivered message that goes away unanswered (detached, then deleted) must not leave its
// sender waiting forever. One still on its way belongs to the sending side and says nothing.
BMessage::~BMessage() {
  if (fWasDelivered) kalvo_app::message_done(this);
}
BMessage::BMessage(BMessage&& other) noexcept = default;
BMessage& BMessage::operator=(BMessage&& other) noexcept = default;

// A copy is a new message: it keeps where the content came from, but only the delivered
// original can be replied to.
BMessage::BMessage(const BMessage& other)
    : what(other.what),
      fFields(other.fFields),
      fCurSpecifier(other.fCurSpecifier),
      fIsRemote(other.fIsRemote),
      fWasDropped(other.fWasDropped),
      fDropPoint(other.fDropPoint),
      fDropOffset(other.fDropOffset) {}

BMessage& BMessage::operator=(const BMessage& other) {
  if (this != &other) {
    // The copy is complete before the left side changes, so assigning a message nested inside this
    // one works too, as when FindMessage writes into the message it reads from.
    BMessage copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// ---- fields and their description

BMessage::Field* BMessage::FindField(const char* name) {
  return const_cast<Field*>(static_cast<const BMessage*>(this)->FindField(name));
}

const BMessage::Field* BMessage::FindField(const char* name) const {
  // A linear search; one match is enough because Put and Rename keep names unique. A null name
  // finds nothing. Do not keep the returned pointer across a change to fFields.
  if (name == nullptr) return nullptr;
  for (const Field& field : fFields)
    if (field.name == name) return &field;
  return nullptr;
}

status_t BMessage::MakeEmpty() {
  fFields.clear();
  // The specifiers went with the fields, so none is current. The command and the delivery state
  // stay.
  fCurSpecifier = -1;
  return B_OK;
}

bool BMessage::IsEmpty() const { return fFields.empty(); }

int32 BMessage::CountNames(type_code type) const {
  int32 n = 0;
  for (const Field& field : fFields)
    if (type == B_ANY_TYPE || field.type == type) n++;
  return n;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const {
  // The index counts only fields of the wanted type. With int32 a, string b and int32 c, asking
  // for B_INT32_TYPE at 1 skips b and finds c. The name handed out points into this message.
  if (index < 0) return B_BAD_INDEX;
  int32 seen = 0;
  for (const Field& field : fFields) {
    if (type != B_ANY_TYPE && field.type != type) continue;
    if (seen++ != index) continue;
    if (nameFound) *nameFound = field.name.c_str();
    if (typeFound) *typeFound = field.type;
    if (countFound) *countFound = field.Count();
    return B_OK;
  }
  // No field of that type gives B_BAD_TYPE, too few of them B_BAD_INDEX. An empty message
  // therefore gives B_BAD_TYPE even for B_ANY_TYPE.
  return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const {
  const char* name = nullptr;
  status_t status = GetInfo(type, index, &name, typeFound, countFound);
  // The cast only suits callers that hold a char*; writing through it would bypass the name
  // checks.
  if (status == B_OK && nameFound) *nameFound = const_cast<char*>(name);
  return status;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const {
  // A null name is reported as B_NAME_NOT_FOUND here, not as B_BAD_VALUE as in Locate.
  const Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (typeFound) *typeFound = field->type;
  if (countFound) *countFound = field->Count();
  return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const {
  const Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (typeFound) *typeFound = field->type;
  if (fixedSize) *fixedSize = field->fixedSize;
  return B_OK;
}

status_t BMessage::RemoveName(const char* name) {
  if (!ValidName(name)) return B_BAD_VALUE;
  for (auto it = fFields.begin(); it != fFields.end(); ++it) {
    if (it->name == name) {
      fFields.erase(it);
      return B_OK;
    }
  }
  return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index) {
  if (!ValidName(name)) return B_BAD_VALUE;
  Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (index < 0 || index >= field->Count()) return B_BAD_INDEX;
  // Taking out the last value removes the whole field, so no empty field is left behind.
  if (field->Count() == 1) return RemoveName(name);
  if (field->fixedSize) {
    // Fixed values are packed: for int32 items, index 2 erases bytes 8 to 11.
    auto at = field->items.begin() + ptrdiff_t(size_t(index) * field->itemSize);
    field->items.erase(at, at + ptrdiff_t(field->itemSize));
  } else {
    field->values.erase(field->values.begin() + index);
  }
  return B_OK;
}

status_t BMessage::Rename(const char* oldName, const char* newName) {
  if (!ValidName(oldName) || !ValidName(newName)) return B_BAD_VALUE;
  Field* field = FindField(oldName);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  // Tested after the lookup, so renaming a missing field to itself still gives B_NAME_NOT_FOUND,
  // and before the next test, which would otherwise find the field's own name in use.
  if (std::strcmp(oldName, newName) == 0) return B_OK;
  if (FindField(newName) != nullptr) return B_NAME_IN_USE;
  field->name = newName;
  return B_OK;
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const {
  const Field* field = nullptr;
  return Locate(name, type, index, &field) == B_OK;
}

// KALVO_HAS(Bool, B_BOOL_TYPE) defines HasBool, which is true only if the field exists with
// exactly that type and has a value at index.
#define KALVO_HAS(Name, TYPE) \
  bool BMessage::Has##Name(const char* name, int32 index) const { return HasData(name, TYPE, index); }
KALVO_HAS(Bool, B_BOOL_TYPE)
KALVO_HAS(Int8, B_INT8_TYPE)
KALVO_HAS(Int16, B_INT16_TYPE)
KALVO_HAS(Int32, B_INT32_TYPE)
KALVO_HAS(Int64, B_INT64_TYPE)
KALVO_HAS(UInt8, B_UINT8_TYPE)
KALVO_HAS(UInt16, B_UINT16_TYPE)
KALVO_HAS(UInt32, B_UINT32_TYPE)
KALVO_HAS(UInt64, B_UINT64_TYPE)
KALVO_HAS(Float, B_FLOAT_TYPE)
KALVO_HAS(Double, B_DOUBLE_TYPE)
KALVO_HAS(String, B_STRING_TYPE)
KALVO_HAS(Rect, B_RECT_TYPE)
KALVO_HAS(Point, B_POINT_TYPE)
KALVO_HAS(Ref, B_REF_TYPE)
KALVO_HAS(Pointer, B_POINTER_TYPE)
KALVO_HAS(Message, B_MESSAGE_TYPE)
KALVO_HAS(Messenger, B_MESSENGER_TYPE)
#undef KALVO_HAS

// ---- storing values

status_t BMessage::Locate(const char* name, type_code type, int32 index,
                          const Field** field) const {
  // The order fixes which error is seen: a bad name first, then a missing field, a wrong type and
  // an index out of range. B_ANY_TYPE accepts whatever type is stored. The output is written only
  // on success.
  if (!ValidName(name)) return B_BAD_VALUE;
  const Field* found = FindField(name);
  if (found == nullptr) return B_NAME_NOT_FOUND;
  if (type != B_ANY_TYPE && found->type != type) return B_BAD_TYPE;
  if (index < 0 || index >= found->Count()) return B_BAD_INDEX;
  *field = found;
  return B_OK;
}

// Adds (replaceIndex < 0) or replaces one value after checking it as a reader would, so that
// whatever a message holds flattens into something Unflatten accepts.
status_t BMessage::Put(const char* name, type_code type, int32 replaceIndex, const void* data,
                       size_t size, bool isFixedSize) {
  if (!ValidName(name) || (data == nullptr && size > 0)) return B_BAD_VALUE;
  // B_ANY_TYPE is the wildcard of the lookups, so no value may be stored under it.
  if (type == B_ANY_TYPE) return B_BAD_TYPE;
  // Built-in types decide their own layout.
  if (BMessageCodec::FixedSizeOf(type) != 0)
    isFixedSize = true;
  else if (type == B_STRING_TYPE || type == B_REF_TYPE || type == B_MESSAGE_TYPE)
    isFixedSize = false;

  Field* field = FindField(name);
  // Runs for replacements and for additions to an existing field. An addition has a negative
  // replaceIndex, which passes the range test. Values of one field share type and layout: after a
  // first 12-byte value of a custom fixed-size type, an 8-byte one gets B_BAD_VALUE.
  if (replaceIndex >= 0 || field != nullptr) {
    if (field == nullptr) return B_NAME_NOT_FOUND;
    if (field->type != type) return B_BAD_TYPE;
    if (replaceIndex >= field->Count()) return B_BAD_INDEX;
    if (field->fixedSize && size != field->itemSize) return B_BAD_VALUE;
    if (field->fixedSize != isFixedSize) return B_BAD_VALUE;
  }

  const char* bytes = static_cast<const char*>(data);
  Value value;
  // A nested message may sit at most one level below the deepest a reader accepts.
  if (BMessageCodec::CheckValue(type, isFixedSize, bytes, size, 2, &value.nested) != B_OK)
    return B_BAD_VALUE;

  // The field is created only after the check, so refused data leaves no empty field. The first
  // value sets itemSize for those that follow.
  if (field == nullptr) {
    Field added;
    added.name = name;
    added.type = type;
    added.fixedSize = isFixedSize;
    fFields.push_back(std::move(added));
    field = &fFields.back();
    if (isFixedSize) field->itemSize = size;
  }
  // A fixed value is written at index * size, which is 8 for the third int32, or added at the end.
  // A variable one gets its own Value.
  if (isFixedSize) {
    if (replaceIndex >= 0)
      std::memcpy(field->items.data() + size_t(replaceIndex) * size, bytes, size);
    else
      field->items.insert(field->items.end(), bytes, bytes + size);
  } else {
    // A nested message is kept twice: these bytes serve FindData, while value.nested serves
    // FindMessage and NestingDepth.
    value.bytes.assign(bytes, bytes + size);
    if (replaceIndex >= 0)
      field->values[size_t(replaceIndex)] = std::move(value);
    else
      field->values.push_back(std::move(value));
  }
  return B_OK;
}

status_t BMessage::FindFixed(const char* name, type_code type, int32 index, void* out,
                             size_t size) const {
  // The size passed in must equal the field's itemSize, since it also gives the offset; the typed
  // callers pass the size of their type. The copy is by memcpy because the packed bytes need not
  // be aligned for that type.
  const Field* field = nullptr;
  if (status_t status = Locate(name, type, index, &field); status != B_OK) return status;
  if (out == nullptr) return B_BAD_VALUE;
  std::memcpy(out, field->items.data() + size_t(index) * size, size);
  return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 /*count*/) {
  // A negative size would become a huge one in the cast below. The -1 tells Put to append, and the
  // count argument is not used.
  if (numBytes < 0) return B_BAD_VALUE;
  return Put(name, type, -1, data, size_t(numBytes), isFixedSize);
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
  return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
  // Hands out a pointer into the message, not a copy, so it must not be used after the field
  // changes. For a string numBytes includes the NUL: "abc" gives 4.
  const Field* field = nullptr;
  if (status_t status = Locate(name, type, index, &field); status != B_OK) return status;
  if (field->fixedSize) {
    if (data) *data = field->items.data() + size_t(index) * field->itemSize;
    if (numBytes) *numBytes = ssize_t(field->itemSize);
  } else {
    const Value& value = field->values[size_t(index)];
    if (data) *data = value.bytes.data();
    if (numBytes) *numBytes = ssize_t(value.bytes.size());
  }
  return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data,
                               ssize_t numBytes) {
  return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
  // Must be caught here, because Put takes a negative index as a request to append.
  if (index < 0) return B_BAD_INDEX;
  if (numBytes < 0) return B_BAD_VALUE;
  // The stored layout is passed on so that Put's layout test agrees. For a missing field the true
  // has no effect, as Put refuses to replace what is not there.
  const Field* field = FindField(name);
  return Put(name, type, index, data, size_t(numBytes), field ? field->fixedSize : true);
}

// ---- the fixed-size types

#define KALVO_FIXED(Name, T, TYPE)                                                             \
  status_t BMessage::Add##Name(const char* name, T value) {                                    \
    return Put(name, TYPE, -1, &value, sizeof value, true);                                    \
  }                                                                                            \
  status_t BMessage::Find##Name(const char* name, T* value) const {                            \
    return FindFixed(name, TYPE, 0, value, sizeof *value);                                     \
  }                                                                                            \
  status_t BMessage::Find##Name(const char* name, int32 index, T* value) const {               \
    return FindFixed(name, TYPE, index, value, sizeof *value);                                 \
  }                                                                                            \
  status_t BMessage::Replace##Name(const char* name, T value) {                                \
    return Put(name, TYPE, 0, &value, sizeof value, true);                                     \
  }                                                                                            \
  status_t BMessage::Replace##Name(const char* name, int32 index, T value) {                   \
    if (index < 0) return B_BAD_INDEX;                                                         \
    return Put(name, TYPE, index, &value, sizeof value, true);                                 \
  }
// Each line defines five methods: here AddInt8, and FindInt8 and ReplaceInt8 with and without an
// index. Without one they work on value 0. Replacing does not create a missing field; it returns
// B_NAME_NOT_FOUND.
KALVO_FIXED(Int8, int8, B_INT8_TYPE)
KALVO_FIXED(Int16, int16, B_INT16_TYPE)
KALVO_FIXED(Int32, int32, B_INT32_TYPE)
KALVO_FIXED(Int64, int64, B_INT64_TYPE)
KALVO_FIXED(UInt8, uint8, B_UINT8_TYPE)
KALVO_FIXED(UInt16, uint16, B_UINT16_TYPE)
KALVO_FIXED(UInt32, uint32, B_UINT32_TYPE)
KALVO_FIXED(UInt64, uint64, B_UINT64_TYPE)
KALVO_FIXED(Float, float, B_FLOAT_TYPE)
KALVO_FIXED(Double, double, B_DOUBLE_TYPE)
KALVO_FIXED(Rect, BRect, B_RECT_TYPE)
KALVO_FIXED(Point, BPoint, B_POINT_TYPE)
#undef KALVO_FIXED

static_assert(sizeof(BRect) == 16 && sizeof(BPoint) == 8, "rects and points flatten as floats");

// Booleans are one byte, 0 or 1, whatever the compiler's bool looks like.
status_t BMessage::AddBool(const char* name, bool value) {
  uint8 byte = value ? 1 : 0;
  return Put(name, B_BOOL_TYPE, -1, &byte, 1, true);
}
status_t BMessage::FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
  // Read into a byte first, so the caller's bool changes only on success, which GetBool depends
  // on. A byte other than 0 reads as true.
  uint8 byte = 0;
  if (value == nullptr) return B_BAD_VALUE;
  if (status_t status = FindFixed(name, B_BOOL_TYPE, index, &byte, 1); status != B_OK)
    return status;
  *value = byte != 0;
  return B_OK;
}
status_t BMessage::ReplaceBool(const char* name, bool value) { return ReplaceBool(name, 0, value); }
status_t BMessage::ReplaceBool(const char* name, int32 index, bool value) {
  if (index < 0) return B_BAD_INDEX;
  uint8 byte = value ? 1 : 0;
  return Put(name, B_BOOL_TYPE, index, &byte, 1, true);
}

// Pointers travel as 8 bytes whatever the host's pointer size.
status_t BMessage::AddPointer(const char* name, const void* pointer) {
  // Goes through uintptr_t, so with 32-bit pointers the upper half is zero and FindPointer cuts it
  // off again. The address has a meaning only in the process that stored it.
  uint64 bits = uint64(reinterpret_cast<uintptr_t>(pointer));
  return Put(name, B_POINTER_TYPE, -1, &bits, sizeof bits, true);
}
status_t BMessage::FindPointer(const char* name, void** pointer) const {
  return FindPointer(name, 0, pointer);
}
status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const {
  uint64 bits = 0;
  if (pointer == nullptr) return B_BAD_VALUE;
  if (status_t status = FindFixed(name, B_POINTER_TYPE, index, &bits, sizeof bits); status != B_OK)
    return status;
  *pointer = reinterpret_cast<void*>(uintptr_t(bits));
  return B_OK;
}
status_t BMessage::ReplacePointer(const char* name, const void* pointer) {
  return ReplacePointer(name, 0, pointer);
}
status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer) {
  if (index < 0) return B_BAD_INDEX;
  uint64 bits = uint64(reinterpret_cast<uintptr_t>(pointer));
  return Put(name, B_POINTER_TYPE, index, &bits, sizeof bits, true);
}

// ---- strings

status_t BMessage::AddString(const char* name, const char* value) {
  if (value == nullptr) return B_BAD_VALUE;
  // The NUL is stored with the text, so "abc" takes 4 bytes.
  return Put(name, B_STRING_TYPE, -1, value, std::strlen(value) + 1, false);
}
status_t BMessage::AddString(const char* name, const std::string& value) {
  return Put(name, B_STRING_TYPE, -1, value.c_str(), value.size() + 1, false);
}
status_t BMessage::FindString(const char* name, const char** value) const {
  return FindString(name, 0, value);
}
status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
  // The result points into the message and is lost when the field changes; the std::string form
  // copies the text instead.
  const void* data = nullptr;
  if (value == nullptr) return B_BAD_VALUE;
  if (status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr); status != B_OK)
    return status;
  *value = static_cast<const char*>(data);
  return B_OK;
}
status_t BMessage::FindString(const char* name, std::string* value) const {
  return FindString(name, 0, value);
}
status_t BMessage::FindString(const char* name, int32 index, std::string* value) const {
  const void* data = nullptr;
  ssize_t size = 0;
  if (value == nullptr) return B_BAD_VALUE;
  if (status_t status = FindData(name, B_STRING_TYPE, index, &data, &size); status != B_OK)
    return status;
  // The stored size counts the NUL: 4 bytes for "abc" give 3 characters. This relies on a stored
  // string having at least that NUL.
  value->assign(static_cast<const char*>(data), size_t(size) - 1);
  return B_OK;
}
status_t BMessage::ReplaceString(const char* name, const char* value) {
  return ReplaceString(name, 0, value);
}
status_t BMessage::ReplaceString(const char* name, int32 index, const char* value) {
  if (value == nullptr) return B_BAD_VALUE;
  if (index < 0) return B_BAD_INDEX;
  return Put(name, B_STRING_TYPE, index, value, std::strlen(value) + 1, false);
}
status_t BMessage::ReplaceString(const char* name, const std::string& value) {
  return ReplaceString(name, 0, value);
}
status_t BMessage::ReplaceString(const char* name, int32 index, const std::string& value) {
  if (index < 0) return B_BAD_INDEX;
  return Put(name, B_STRING_TYPE, index, value.c_str(), value.size() + 1, false);
}

// ---- entry refs: directory and name, each NUL-terminated

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  std::vector<char> bytes = RefBytes(*ref);
  return Put(name, B_REF_TYPE, -1, bytes.data(), bytes.size(), false);
}
status_t BMessage::FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
  const void* data = nullptr;
  if (ref == nullptr) return B_BAD_VALUE;
  if (status_t status = FindData(name, B_REF_TYPE, index, &data, nullptr); status != B_OK)
    return status;
  // With "/tmp" and "a" the directory starts at offset 0 and the name at 4 + 1 = 5. Both NULs that
  // RefBytes writes are needed, or strlen would run past the value.
  const char* directory = static_cast<const char*>(data);
  const char* leaf = directory + std::strlen(directory) + 1;
  ref->directory = directory;
  ref->name = leaf;
  return B_OK;
}
status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref) {
  return ReplaceRef(name, 0, ref);
}
status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  if (index < 0) return B_BAD_INDEX;
  std::vector<char> bytes = RefBytes(*ref);
  return Put(name, B_REF_TYPE, index, bytes.data(), bytes.size(), false);
}

// ---- nested messages

int32 BMessage::NestingDepth() const {
  // A message with nothing nested counts as 1, and each level around it adds 1. Nested messages
  // live only in variable-size values, so the packed items are not searched.
  int32 deepest = 0;
  for (const Field& field : fFields)
    for (const Value& value : field.values)
      if (value.nested) deepest = std::max(deepest, value.nested->NestingDepth());
  return deepest + 1;
}

status_t BMessage::ReplaceMessageAt(const char* name, int32 index, const BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  // Wrapping adds one level, so a message already at kMaxNestingDepth would make its parent too
  // deep.
  if (message->NestingDepth() >= kMaxNestingDepth) return B_BAD_VALUE;
  size_t size = BMessageCodec::FlattenedSize(*message);
  if (size > kMaxFlattenedSize) return B_BAD_VALUE;
  std::vector<char> bytes(size);
  // The message goes to Put as bytes and is parsed back there, so the stored value shares nothing
  // with the caller's, and a message can even be added to itself.
  BMessageCodec::Write(*message, bytes.data());
  return Put(name, B_MESSAGE_TYPE, index, bytes.data(), bytes.size(), false);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
  return ReplaceMessageAt(name, -1, message);
}
status_t BMessage::FindMessage(const char* name, BMessage* message) const {
  return FindMessage(name, 0, message);
}
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
  const Field* field = nullptr;
  if (message == nullptr) return B_BAD_VALUE;
  if (status_t status = Locate(name, B_MESSAGE_TYPE, index, &field); status != B_OK) return status;
  *message = *field->values[size_t(index)].nested;
  return B_OK;
}
status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) {
  return ReplaceMessageAt(name, 0, message);
}
status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message) {
  // A negative index would otherwise turn the replacement into an addition.
  if (index < 0) return B_BAD_INDEX;
  return ReplaceMessageAt(name, index, message);
}

// ---- lookups with defaults

bool BMessage::GetBool(const char* name, bool defaultValue) const {
  // The Get methods rely on Find leaving its output alone when it fails, so a missing name or a
  // field of another type returns the default. GetInt32 on a string field, for example, gives
  // defaultValue.
  FindBool(name, &defaultValue);
  return defaultValue;
}
int8 BMessage::GetInt8(const char* name, int8 defaultValue) const {
  FindInt8(name, &defaultValue);
  return defaultValue;
}
int16 BMessage::GetInt16(const char* name, int16 defaultValue) const {
  FindInt16(name, &defaultValue);
  return defaultValue;
}
int32 BMessage::GetInt32(const char* name, int32 defaultValue) const {
  FindInt32(name, &defaultValue);
  return defaultValue;
}
int64 BMessage::GetInt64(const char* name, int64 defaultValue) const {
  FindInt64(name, &defaultValue);
  return defaultValue;
}
uint32 BMessage::GetUInt32(const char* name, uint32 defaultValue) const {
  FindUInt32(name, &defaultValue);
  return defaultValue;
}
float BMessage::GetFloat(const char* name, float defaultValue) const {
  FindFloat(name, &defaultValue);
  return defaultValue;
}
double BMessage::GetDouble(const char* name, double defaultValue) const {
  FindDouble(name, &defaultValue);
  return defaultValue;
}
const char* BMessage::GetString(const char* name, const char* defaultValue) const {
  // The result is either a pointer into this message or the caller's own default, so it must not
  // be freed.
  FindString(name, &defaultValue);
  return defaultValue;
}
BRect BMessage::GetRect(const char* name, const BRect& defaultValue) const {
  BRect value = defaultValue;
  FindRect(name, &value);
  return value;
}
BPoint BMessage::GetPoint(const char* name, const BPoint& defaultValue) const {
  BPoint value = defaultValue;
  FindPoint(name, &value);
  return value;
}
void* BMessage::GetPointer(const char* name, void* defaultValue) const {
  FindPointer(name, &defaultValue);
  return defaultValue;
}

// ---- specifiers

status_t BMessage::AddSpecifier(const BMessage* specifier) {
  if (specifier == nullptr) return B_BAD_VALUE;
  if (status_t status = AddMessage(kSpecifiersField, specifier); status != B_OK) return status;
  // The newest specifier becomes current: after three additions this is 2, and they are resolved
  // last added first. Adding after a pop moves back to the end of the list.
  fCurSpecifier = FindField(kSpecifiersField)->Count() - 1;
  return B_OK;
}

status_t BMessage::AddSpecifier(const char* property) {
  BMessage specifier(B_DIRECT_SPECIFIER);
  // A null property is refused here with B_BAD_VALUE, before this message is touched.
  if (status_t status = specifier.AddString("property", property); status != B_OK) return status;
  return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index) {
  BMessage specifier(B_INDEX_SPECIFIER);
  if (status_t status = specifier.AddString("property", property); status != B_OK) return status;
  specifier.AddInt32("index", index);
  return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index, int32 range) {
  if (range < 0) return B_BAD_VALUE;
  BMessage specifier(B_RANGE_SPECIFIER);
  if (status_t status = specifier.AddString("property", property); status != B_OK) return status;
  specifier.AddInt32("index", index);
  specifier.AddInt32("range", range);
  return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, const char* name) {
  BMessage specifier(B_NAME_SPECIFIER);
  if (status_t status = specifier.AddString("property", property); status != B_OK) return status;
  if (status_t status = specifier.AddString("name", name); status != B_OK) return status;
  return AddSpecifier(&specifier);
}

status_t BMessage::SetCurrentSpecifier(int32 index) {
  const Field* field = FindField(kSpecifiersField);
  // The type is tested because other data may have been added under this name. A popped specifier
  // is still stored, so this call can make it current again.
  if (field == nullptr || field->type != B_MESSAGE_TYPE || index < 0 || index >= field->Count())
    return B_BAD_INDEX;
  fCurSpecifier = index;
  return B_OK;
}

status_t BMessage::GetCurrentSpecifier(int32* index, BMessage* specifier, int32* what,
                                       const char** property) const {
  const Field* field = nullptr;
  // A value of -1 means that no specifier is current. Locate also catches an index left too high
  // after values were removed.
  if (fCurSpecifier < 0 ||
      Locate(kSpecifiersField, B_MESSAGE_TYPE, fCurSpecifier, &field) != B_OK)
    return B_BAD_SCRIPT_SYNTAX;
  const BMessage& current = *field->values[size_t(fCurSpecifier)].nested;
  if (index) *index = fCurSpecifier;
  if (specifier) *specifier = current;
  if (what) *what = int32(current.what);
  if (property) {
    // Points into this message, not into the caller's copy, so it lives as long as we do.
    const char* found = nullptr;
    // Without a property field the result is null, as FindString then leaves found alone.
    current.FindString("property", &found);
    *property = found;
  }
  return B_OK;
}

// Popping removes no data, so this stays true after the last pop; GetCurrentSpecifier is what
// fails then.
bool BMessage::HasSpecifiers() const { return HasData(kSpecifiersField, B_MESSAGE_TYPE); }

status_t BMessage::PopSpecifier() {
  if (fCurSpecifier < 0) return B_BAD_VALUE;
  // From 0 this goes to -1, and one more pop gives B_BAD_VALUE.
  fCurSpecifier--;
  return B_OK;
}

// ---- flattening

ssize_t BMessage::FlattenedSize() const { return ssize_t(BMessageCodec::FlattenedSize(*this)); }

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
  size_t needed = BMessageCodec::FlattenedSize(*this);
  // The sign is tested before the cast, where -1 would pass for a huge buffer.
  if (buffer == nullptr || size < 0 || size_t(size) < needed || needed > kMaxFlattenedSize)
    return B_BAD_VALUE;
  BMessageCodec::Write(*this, buffer);
  return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
  size_t needed = BMessageCodec::FlattenedSize(*this);
  if (stream == nullptr || needed > kMaxFlattenedSize) return B_BAD_VALUE;
  std::vector<char> bytes(needed);
  BMessageCodec::Write(*this, bytes.data());
  if (status_t status = stream->WriteExactly(bytes.data(), bytes.size()); status != B_OK)
    return status;
  if (size) *size = ssize_t(needed);
  return B_OK;
}

status_t BMessage::Unflatten(const char* data, size_t size) {
  if (data == nullptr) return B_BAD_VALUE;
  BMessage parsed;
  size_t used = 0;
  // Depth 1 is the outermost message; Put starts at 2 because its value already sits inside one.
  if (status_t status = BMessageCodec::Parse(data, size, 1, &parsed, &used); status != B_OK)
    return status;
  // Only the content is taken over; the delivery and drop state of this message stay as they are.
  what = parsed.what;
  fFields = std::move(parsed.fFields);
  fCurSpecifier = parsed.fCurSpecifier;
  return B_OK;
}

status_t BMessage::Unflatten(BDataIO* stream) {
  if (stream == nullptr) return B_BAD_VALUE;
  // The header is read alone because it gives the total size, and with it how much of the stream
  // belongs to this message.
  std::vector<char> bytes(BMessageCodec::kHeaderSize);
  if (status_t status = stream->ReadExactly(bytes.data(), bytes.size()); status != B_OK)
    return status;
  size_t total = 0;
  if (status_t status = BMessageCodec::ReadHeader(bytes.data(), bytes.size(), &total);
      status != B_OK)
    return status;
  // Grow with what actually arrives, so a header that lies about its size costs little.
  constexpr size_t kChunk = 64 * 1024;
  while (bytes.size() < total) {
    // With 100 KiB left the steps are 64 and 36 KiB. A stream that ends early fails in this loop
    // and leaves the message unchanged.
    size_t have = bytes.size();
    size_t step = std::min(kChunk, total - have);
    bytes.resize(have + step);
    if (status_t status = stream->ReadExactly(bytes.data() + have, step); status != B_OK)
      return status;
  }
  return Unflatten(bytes.data(), bytes.size());
}

// ---- delivery state and debugging

BPoint BMessage::DropPoint(BPoint* offset) const {
  if (offset) *offset = fDropOffset;
  return fDropPoint;
}

namespace {

void PrintCode(uint32 code) {
  // The highest byte comes first, so 0x41424344 prints as 'ABCD', while 1 prints as 0x00000001.
  char c[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  bool printable = true;
  // Works whether char is signed or not: bytes from 0x80 up are either negative or above 0x7F, and
  // both fail the test.
  for (char ch : c) printable = printable && ch >= 0x20 && ch < 0x7F;
  if (printable)
    std::printf("'%c%c%c%c'", c[0], c[1], c[2], c[3]);
  else
    std::printf("0x%08" PRIx32, code);
}

void PrintMessage(const BMessage& message, int indent) {
  std::printf("BMessage(");
  PrintCode(message.what);
  std::printf(") {\n");
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  // GetInfo returns an error once i passes the last field, which ends the loop.
  for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
    for (int32 k = 0; k < count; k++) {
      std::printf("%*s%s[%" PRId32 "] ", indent + 2, "", name, k);
      PrintCode(type);
      std::printf(" ");
      const void* data = nullptr;
      ssize_t size = 0;
      message.FindData(name, type, k, &data, &size);
      switch (type) {
        case B_STRING_TYPE:
          std::printf("\"%s\"\n", static_cast<const char*>(data));
          break;
        case B_INT32_TYPE: {
          int32 value = 0;
          message.FindInt32(name, k, &value);
          std::printf("%" PRId32 "\n", value);
          break;
        }
        case B_MESSAGE_TYPE: {
          BMessage nested;
          message.FindMessage(name, k, &nested);
          // The nested message opens on the line of its name. At indent 0 its fields are then
          // printed at column 4 and its closing brace at column 2, in line with the name.
          PrintMessage(nested, indent + 2);
          break;
        }
        default:
          std::printf("%zd bytes\n", size);
      }
    }
  }
  std::printf("%*s}\n", indent, "");
}

}  // namespace

void BMessage::PrintToStream() const { PrintMessage(*this, 0); }
