// Settings objects stored as one flattened message per file (command code 0, no header).
//
// Load leaves the object exactly as it was unless the file holds a valid message; a field
// missing from the archive keeps its default because every lookup below writes its output
// only on success. Save replaces the file atomically: a failed save keeps the old file.
#pragma once

#include <Entry.h>
#include <Message.h>

#include <string>

namespace korval {

class TArchivable {
 public:
  virtual ~TArchivable() = default;

  // Subclasses call the base first; true on success.
  virtual bool Archive(BMessage* archive);
  virtual bool Unarchive(const BMessage& archive);

  bool Load(const BEntry& entry);
  bool Save(const BEntry& entry);

  // Lookups that keep the caller's preset value unless they succeed.
  status_t FindString(const BMessage& m, const char* name, std::string* out) const;
  status_t FindString(const BMessage& m, const char* name, int32 index, std::string* out) const;
  status_t FindString(const BMessage& m, const char* name, const char** out) const;
  status_t FindString(const BMessage& m, const char* name, int32 index, const char** out) const;
  status_t FindRef(const BMessage& m, const char* name, entry_ref* out) const;
  status_t FindRef(const BMessage& m, const char* name, int32 index, entry_ref* out) const;
  status_t FindRect(const BMessage& m, const char* name, BRect* out) const;
  status_t FindRect(const BMessage& m, const char* name, int32 index, BRect* out) const;
  status_t FindMessage(const BMessage& m, const char* name, BMessage* out) const;
  status_t FindMessage(const BMessage& m, const char* name, int32 index, BMessage* out) const;
  status_t FindInt64(const BMessage& m, const char* name, int64* out) const;
  status_t FindInt64(const BMessage& m, const char* name, int32 index, int64* out) const;
  status_t FindInt32(const BMessage& m, const char* name, int32* out) const;
  status_t FindInt32(const BMessage& m, const char* name, int32 index, int32* out) const;
  status_t FindFloat(const BMessage& m, const char* name, float* out) const;
  status_t FindFloat(const BMessage& m, const char* name, int32 index, float* out) const;
  status_t FindDouble(const BMessage& m, const char* name, double* out) const;
  status_t FindDouble(const BMessage& m, const char* name, int32 index, double* out) const;
  status_t FindBool(const BMessage& m, const char* name, bool* out) const;
  status_t FindBool(const BMessage& m, const char* name, int32 index, bool* out) const;
  status_t FindData(const BMessage& m, const char* name, type_code type, const void** data,
                    ssize_t* size) const;
  status_t FindData(const BMessage& m, const char* name, type_code type, int32 index,
                    const void** data, ssize_t* size) const;
};

}  // namespace korval
