/*
 * Moves settings objects between memory and disk by way of a BMessage. Save lets the subclass fill
 * a fresh message through the virtual Archive and flattens it to the file; Load unflattens the
 * file and hands the result to the virtual Unarchive. The Find methods serve Unarchive overrides,
 * which preset their fields and then look each one up by name.
 */
#include "Archivable.h"

#include <AtomicFile.h>
#include <File.h>

namespace korval {

// The base adds no fields of its own and succeeds, so a subclass that calls it first can simply go
// on with its own.
bool TArchivable::Archive(BMessage*) { return true; }

bool TArchivable::Unarchive(const BMessage&) { return true; }

// The message is read completely before Unarchive sees it, so a missing, unreadable or damaged
// file returns false without touching the object. Once Unarchive runs, its own result is the
// answer.
bool TArchivable::Load(const BEntry& entry) {
  BFile file(&entry, B_READ_ONLY);
  if (file.InitCheck() != B_OK) return false;
  BMessage archive;
  if (archive.Unflatten(&file) != B_OK) return false;
  return Unarchive(archive);
}

// The object is archived before the file is touched, so a subclass that returns false from Archive
// costs nothing on disk. Every failure after that returns before Commit.
bool TArchivable::Save(const BEntry& entry) {
  BMessage archive;
  if (!Archive(&archive)) return false;
  // Written beside the old file and renamed over it only when complete.
  BAtomicFile file;
  if (file.SetTo(&entry) != B_OK) return false;
  if (archive.Flatten(&file) != B_OK) return false;
  // Commit comes last because it puts the new content in place; its failure must reach the caller
  // as a failed save.
  return file.Commit() == B_OK;
}

// The string is copied into the caller's object, so it stays valid after the message is gone. The
// forms without an index ask for the first value under the name.
status_t TArchivable::FindString(const BMessage& m, const char* name, std::string* out) const {
  return m.FindString(name, out);
}
status_t TArchivable::FindString(const BMessage& m, const char* name, int32 index,
                                 std::string* out) const {
  return m.FindString(name, index, out);
}
// This form hands out a pointer to text inside the message, so it must not be used after the
// message is changed or destroyed.
status_t TArchivable::FindString(const BMessage& m, const char* name, const char** out) const {
  return m.FindString(name, out);
}
status_t TArchivable::FindString(const BMessage& m, const char* name, int32 index,
                                 const char** out) const {
  return m.FindString(name, index, out);
}
status_t TArchivable::FindRef(const BMessage& m, const char* name, entry_ref* out) const {
  return m.FindRef(name, out);
}
// The index counts from 0 among values stored under the same name. Calling with 0, 1, 2 and so on
// until the status is no longer B_OK walks a list.
status_t TArchivable::FindRef(const BMessage& m, const char* name, int32 index,
                              entry_ref* out) const {
  return m.FindRef(name, index, out);
}
status_t TArchivable::FindRect(const BMessage& m, const char* name, BRect* out) const {
  return m.FindRect(name, out);
}
status_t TArchivable::FindRect(const BMessage& m, const char* name, int32 index,
                               BRect* out) const {
  return m.FindRect(name, index, out);
}
status_t TArchivable::FindMessage(const BMessage& m, const char* name, BMessage* out) const {
  return m.FindMessage(name, out);
}
status_t TArchivable::FindMessage(const BMessage& m, const char* name, int32 index,
                                  BMessage* out) const {
  return m.FindMessage(name, index, out);
}
status_t TArchivable::FindInt64(const BMessage& m, const char* name, int64* out) const {
  return m.FindInt64(name, out);
}
status_t TArchivable::FindInt64(const BMessage& m, const char* name, int32 index,
                                int64* out) const {
  return m.FindInt64(name, index, out);
}
status_t TArchivable::FindInt32(const BMessage& m, const char* name, int32* out) const {
  return m.FindInt32(name, out);
}
status_t TArchivable::FindInt32(const BMessage& m, const char* name, int32 index,
                                int32* out) const {
  return m.FindInt32(name, index, out);
}
status_t TArchivable::FindFloat(const BMessage& m, const char* name, float* out) const {
  return m.FindFloat(name, out);
}
status_t TArchivable::FindFloat(const BMessage& m, const char* name, int32 index,
                                float* out) const {
  return m.FindFloat(name, index, out);
}
status_t TArchivable::FindDouble(const BMessage& m, const char* name, double* out) const {
  return m.FindDouble(name, out);
}
status_t TArchivable::FindDouble(const BMessage& m, const char* name, int32 index,
                                 double* out) const {
  return m.FindDouble(name, index, out);
}
status_t TArchivable::FindBool(const BMessage& m, const char* name, bool* out) const {
  return m.FindBool(name, out);
}
status_t TArchivable::FindBool(const BMessage& m, const char* name, int32 index,
                               bool* out) const {
  return m.FindBool(name, index, out);
}
// Same lookup with index 0, so both forms share the rule about the outputs.
status_t TArchivable::FindData(const BMessage& m, const char* name, type_code type,
                               const void** data, ssize_t* size) const {
  return FindData(m, name, type, 0, data, size);
}
// The data is not copied: on success *data points into the message and lives no longer than its
// content. The type has to match the stored one.
status_t TArchivable::FindData(const BMessage& m, const char* name, type_code type, int32 index,
                               const void** data, ssize_t* size) const {
  // Local variables take the result first, so pointer and size change together on success, and a
  // failed lookup leaves the caller's preset pair intact.
  const void* foundData = nullptr;
  ssize_t foundSize = 0;
  status_t status = m.FindData(name, type, index, &foundData, &foundSize);
  if (status == B_OK) {
    *data = foundData;
    *size = foundSize;
  }
  return status;
}

}  // namespace korval
