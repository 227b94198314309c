// BMessage: a command code and named, typed fields.
//
// Contract the rest of the system relies on:
// - One name holds one or more values of ONE type, read by index. Adding a value of another
//   type under an existing name fails with B_BAD_TYPE and changes nothing.
// - Every Find… that fails returns B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX and leaves its
//   output untouched, so a caller presets its default and calls Find….
// - Pointers returned by FindString(const char**) and FindData point into the message and stay
//   valid until that field is changed or removed or the message is destroyed (for fixed-size
//   types, until another value is added under that name). A name from GetInfo stays valid
//   until a name is added, removed or renamed.
// - Flatten/Unflatten use the format in docs/flattened-message.md. A failed Unflatten leaves
//   the message unchanged. Pointer fields are process-local: they travel as 8 bytes that mean
//   nothing in another process.
// - Scripting specifiers live in the field "specifiers" (B_MESSAGE_TYPE), innermost first as
//   added; each is a message whose what is the specifier kind (AppDefs.h). The current
//   specifier starts at the last one added (or, after Unflatten, the last one present).
// - Delivery state (remote, dropped, reply) is set by the app kit when it delivers a message;
//   it does not flatten. A copy keeps the origin (remote, dropped, drop point) but not the
//   reply state: only the delivered message itself can be replied to.
// Not for real-time code: every change allocates.
#pragma once

#include <AppDefs.h>
#include <EntryRef.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <memory>
#include <string>
#include <vector>

class BDataIO;
class BHandler;
class BMessenger;

class BMessage {
 public:
  uint32 what = 0;

  // Readers refuse a flattened message larger than this, and Flatten refuses to write one.
  static constexpr size_t kMaxFlattenedSize = 16 * 1024 * 1024;
  // Levels of nesting a message may have, itself included.
  static constexpr int32 kMaxNestingDepth = 64;

  BMessage();
  explicit BMessage(uint32 command);
  BMessage(const BMessage& other);
  BMessage(BMessage&& other) noexcept;
  BMessage& operator=(const BMessage& other);
  BMessage& operator=(BMessage&& other) noexcept;
  ~BMessage();

  // Fields and their description
  status_t MakeEmpty();  // removes every field; what stays
  bool IsEmpty() const;
  int32 CountNames(type_code type) const;  // B_ANY_TYPE counts every name
  // The index-th name holding type (B_ANY_TYPE: any), in the order names were first added.
  status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
                   int32* countFound = nullptr) const;
  status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                   int32* countFound = nullptr) const;
  status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
  status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
  status_t RemoveName(const char* name);
  status_t RemoveData(const char* name, int32 index = 0);  // the last value removes the name
  status_t Rename(const char* oldName, const char* newName);

  bool HasData(const char* name, type_code type, int32 index = 0) const;
  bool HasBool(const char* name, int32 index = 0) const;
  bool HasInt8(const char* name, int32 index = 0) const;
  bool HasInt16(const char* name, int32 index = 0) const;
  bool HasInt32(const char* name, int32 index = 0) const;
  bool HasInt64(const char* name, int32 index = 0) const;
  bool HasUInt8(const char* name, int32 index = 0) const;
  bool HasUInt16(const char* name, int32 index = 0) const;
  bool HasUInt32(const char* name, int32 index = 0) const;
  bool HasUInt64(const char* name, int32 index = 0) const;
  bool HasFloat(const char* name, int32 index = 0) const;
  bool HasDouble(const char* name, int32 index = 0) const;
  bool HasString(const char* name, int32 index = 0) const;
  bool HasRect(const char* name, int32 index = 0) const;
  bool HasPoint(const char* name, int32 index = 0) const;
  bool HasRef(const char* name, int32 index = 0) const;
  bool HasPointer(const char* name, int32 index = 0) const;
  bool HasMessage(const char* name, int32 index = 0) const;
  bool HasMessenger(const char* name, int32 index = 0) const;

  // Adding. B_BAD_VALUE for a null or empty name or a malformed value, B_BAD_TYPE for a name
  // that already holds another type.
  status_t AddBool(const char* name, bool value);
  status_t AddInt8(const char* name, int8 value);
  status_t AddInt16(const char* name, int16 value);
  status_t AddInt32(const char* name, int32 value);
  status_t AddInt64(const char* name, int64 value);
  status_t AddUInt8(const char* name, uint8 value);
  status_t AddUInt16(const char* name, uint16 value);
  status_t AddUInt32(const char* name, uint32 value);
  status_t AddUInt64(const char* name, uint64 value);
  status_t AddFloat(const char* name, float value);
  status_t AddDouble(const char* name, double value);
  status_t AddString(const char* name, const char* value);
  status_t AddString(const char* name, const std::string& value);
  status_t AddRect(const char* name, BRect value);
  status_t AddPoint(const char* name, BPoint value);
  status_t AddRef(const char* name, const entry_ref* ref);
  status_t AddPointer(const char* name, const void* pointer);
  status_t AddMessage(const char* name, const BMessage* message);
  // Raw typed data. For the built-in types the bytes must be a valid value of that type
  // (a string ends with its NUL, a message is a flattened message) and the type decides
  // whether it is fixed-size. count is only a hint and is ignored.
  status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                   bool isFixedSize = true, int32 count = 1);

  // Finding. The forms without index read index 0.
  status_t FindBool(const char* name, bool* value) const;
  status_t FindBool(const char* name, int32 index, bool* value) const;
  status_t FindInt8(const char* name, int8* value) const;
  status_t FindInt8(const char* name, int32 index, int8* value) const;
  status_t FindInt16(const char* name, int16* value) const;
  status_t FindInt16(const char* name, int32 index, int16* value) const;
  status_t FindInt32(const char* name, int32* value) const;
  status_t FindInt32(const char* name, int32 index, int32* value) const;
  status_t FindInt64(const char* name, int64* value) const;
  status_t FindInt64(const char* name, int32 index, int64* value) const;
  status_t FindUInt8(const char* name, uint8* value) const;
  status_t FindUInt8(const char* name, int32 index, uint8* value) const;
  status_t FindUInt16(const char* name, uint16* value) const;
  status_t FindUInt16(const char* name, int32 index, uint16* value) const;
  status_t FindUInt32(const char* name, uint32* value) const;
  status_t FindUInt32(const char* name, int32 index, uint32* value) const;
  status_t FindUInt64(const char* name, uint64* value) const;
  status_t FindUInt64(const char* name, int32 index, uint64* value) const;
  status_t FindFloat(const char* name, float* value) const;
  status_t FindFloat(const char* name, int32 index, float* value) const;
  status_t FindDouble(const char* name, double* value) const;
  status_t FindDouble(const char* name, int32 index, double* value) const;
  status_t FindString(const char* name, const char** value) const;
  status_t FindString(const char* name, int32 index, const char** value) const;
  status_t FindString(const char* name, std::string* value) const;
  status_t FindString(const char* name, int32 index, std::string* value) const;
  status_t FindRect(const char* name, BRect* value) const;
  status_t FindRect(const char* name, int32 index, BRect* value) const;
  status_t FindPoint(const char* name, BPoint* value) const;
  status_t FindPoint(const char* name, int32 index, BPoint* value) const;
  status_t FindRef(const char* name, entry_ref* ref) const;
  status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
  status_t FindPointer(const char* name, void** pointer) const;
  status_t FindPointer(const char* name, int32 index, void** pointer) const;
  status_t FindMessage(const char* name, BMessage* message) const;  // a copy
  status_t FindMessage(const char* name, int32 index, BMessage* message) const;
  // B_ANY_TYPE finds a value of whatever type the name holds.
  status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
  status_t FindData(const char* name, type_code type, int32 index, const void** data,
                    ssize_t* numBytes) const;

  // Lookups that answer a default when the value is missing or of another type.
  bool GetBool(const char* name, bool defaultValue = false) const;
  int8 GetInt8(const char* name, int8 defaultValue) const;
  int16 GetInt16(const char* name, int16 defaultValue) const;
  int32 GetInt32(const char* name, int32 defaultValue) const;
  int64 GetInt64(const char* name, int64 defaultValue) const;
  uint32 GetUInt32(const char* name, uint32 defaultValue) const;
  float GetFloat(const char* name, float defaultValue) const;
  double GetDouble(const char* name, double defaultValue) const;
  const char* GetString(const char* name, const char* defaultValue = nullptr) const;
  BRect GetRect(const char* name, const BRect& defaultValue) const;
  BPoint GetPoint(const char* name, const BPoint& defaultValue) const;
  void* GetPointer(const char* name, void* defaultValue = nullptr) const;

  // Replacing the value at index (default 0); the name must already hold that type there.
  status_t ReplaceBool(const char* name, bool value);
  status_t ReplaceBool(const char* name, int32 index, bool value);
  status_t ReplaceInt8(const char* name, int8 value);
  status_t ReplaceInt8(const char* name, int32 index, int8 value);
  status_t ReplaceInt16(const char* name, int16 value);
  status_t ReplaceInt16(const char* name, int32 index, int16 value);
  status_t ReplaceInt32(const char* name, int32 value);
  status_t ReplaceInt32(const char* name, int32 index, int32 value);
  status_t ReplaceInt64(const char* name, int64 value);
  status_t ReplaceInt64(const char* name, int32 index, int64 value);
  status_t ReplaceUInt8(const char* name, uint8 value);
  status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
  status_t ReplaceUInt16(const char* name, uint16 value);
  status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
  status_t ReplaceUInt32(const char* name, uint32 value);
  status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
  status_t ReplaceUInt64(const char* name, uint64 value);
  status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
  status_t ReplaceFloat(const char* name, float value);
  status_t ReplaceFloat(const char* name, int32 index, float value);
  status_t ReplaceDouble(const char* name, double value);
  status_t ReplaceDouble(const char* name, int32 index, double value);
  status_t ReplaceString(const char* name, const char* value);
  status_t ReplaceString(const char* name, int32 index, const char* value);
  status_t ReplaceString(const char* name, const std::string& value);
  status_t ReplaceString(const char* name, int32 index, const std::string& value);
  status_t ReplaceRect(const char* name, BRect value);
  status_t ReplaceRect(const char* name, int32 index, BRect value);
  status_t ReplacePoint(const char* name, BPoint value);
  status_t ReplacePoint(const char* name, int32 index, BPoint value);
  status_t ReplaceRef(const char* name, const entry_ref* ref);
  status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
  status_t ReplacePointer(const char* name, const void* pointer);
  status_t ReplacePointer(const char* name, int32 index, const void* pointer);
  status_t ReplaceMessage(const char* name, const BMessage* message);
  status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
  status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
  status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                       ssize_t numBytes);

  // Messengers (B_MESSENGER_TYPE). Defined with BMessenger in Messenger.cpp, which alone knows
  // how a messenger is encoded.
  status_t AddMessenger(const char* name, const BMessenger& messenger);
  status_t FindMessenger(const char* name, BMessenger* messenger) const;
  status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
  status_t ReplaceMessenger(const char* name, const BMessenger& messenger);
  status_t ReplaceMessenger(const char* name, int32 index, const BMessenger& messenger);

  // Scripting specifiers
  status_t AddSpecifier(const char* property);                            // direct
  status_t AddSpecifier(const char* property, int32 index);               // by index
  status_t AddSpecifier(const char* property, int32 index, int32 range);  // by range
  status_t AddSpecifier(const char* property, const char* name);          // by name
  status_t AddSpecifier(const BMessage* specifier);                       // any kind
  status_t SetCurrentSpecifier(int32 index);  // B_BAD_INDEX when there is no such specifier
  // B_BAD_SCRIPT_SYNTAX when no specifier is current (none added, or all popped); outputs are
  // then untouched. *property is null when the specifier has no "property".
  status_t GetCurrentSpecifier(int32* index, BMessage* specifier = nullptr, int32* what = nullptr,
                               const char** property = nullptr) const;
  bool HasSpecifiers() const;  // the message carries at least one specifier, popped or not
  status_t PopSpecifier();     // the previous one becomes current; B_BAD_VALUE when none is

  // Flattening
  ssize_t FlattenedSize() const;
  status_t Flatten(char* buffer, ssize_t size) const;  // B_BAD_VALUE when size is too small
  status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
  // Reads one message of at most size bytes (more may follow it). B_NOT_A_MESSAGE when the data
  // is no flattened message, B_UNSUPPORTED for a newer format version, B_BAD_DATA when malformed.
  status_t Unflatten(const char* data, size_t size);
  // Reads exactly one message from the stream (the header gives its size); a stream error is
  // returned as it comes.
  status_t Unflatten(BDataIO* stream);

  // Delivery state
  bool IsSourceRemote() const { return fIsRemote; }  // came from another process
  bool WasDropped() const { return fWasDropped; }
  // Where it was dropped, in screen coordinates; offset: the grab point within the dragged thing.
  BPoint DropPoint(BPoint* offset = nullptr) const;
  bool IsSourceWaiting() const { return fSourceWaiting && !fReplyDone; }  // a sender blocks on a reply
  bool IsReply() const { return fIsReply; }
  bool WasDelivered() const { return fWasDelivered; }
  const BMessage* Previous() const { return fPrevious.get(); }  // the message this replies to

  // Replies. Defined by the app kit's delivery code (MessageDelivery.cpp).
  status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr,
                     bigtime_t timeout = B_INFINITE_TIMEOUT);
  status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
  status_t SendReply(BMessage* reply, BMessage* replyToReply,
                     bigtime_t sendTimeout = B_INFINITE_TIMEOUT,
                     bigtime_t replyTimeout = B_INFINITE_TIMEOUT);

  void PrintToStream() const;  // debugging only

 private:
  friend class BMessagePrivate;
  friend class BMessageCodec;

  // One value of a field whose values may differ in size.
  struct Value {
    std::vector<char> bytes;           // the value as it flattens
    std::unique_ptr<BMessage> nested;  // B_MESSAGE_TYPE only: the parsed form of bytes

    Value() = default;
    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value() = default;
  };
  struct Field {
    std::string name;
    type_code type = 0;
    bool fixedSize = false;
    size_t itemSize = 0;         // fixed size only
    std::vector<char> items;     // fixed size only: every value back to back
    std::vector<Value> values;   // variable size only

    int32 Count() const { return fixedSize ? int32(items.size() / itemSize) : int32(values.size()); }
  };

  Field* FindField(const char* name);
  const Field* FindField(const char* name) const;
  // The field and checked index, or the error a Find… answers.
  status_t Locate(const char* name, type_code type, int32 index, const Field** field) const;
  status_t Put(const char* name, type_code type, int32 replaceIndex, const void* data,
               size_t size, bool isFixedSize);
  status_t FindFixed(const char* name, type_code type, int32 index, void* out, size_t size) const;
  status_t ReplaceMessageAt(const char* name, int32 index, const BMessage* message);
  int32 NestingDepth() const;

  std::vector<Field> fFields;
  int32 fCurSpecifier = -1;

  // Delivery state; the app kit reaches it through BMessagePrivate.
  bool fIsRemote = false;
  bool fWasDropped = false;
  bool fIsReply = false;
  bool fReplyExpected = false;
  bool fReplyDone = false;
  bool fSourceWaiting = false;
  bool fWasDelivered = false;
  BPoint fDropPoint;
  BPoint fDropOffset;
  std::string fReplyAddress;  // opaque: the app kit encodes the reply target here
  std::unique_ptr<BMessage> fPrevious;
};
