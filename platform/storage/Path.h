// An absolute path, held as text. Relative paths are taken against the current folder and
// "." / ".." / repeated slashes are folded away as text. With normalize = true the folder part
// is also resolved through symbolic links and must exist; the leaf is never resolved.
#pragma once

#include "StorageDefs.h"

#include <string>

class BEntry;
struct entry_ref;

class BPath {
 public:
  BPath() = default;
  BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
  explicit BPath(const BEntry* entry);
  explicit BPath(const entry_ref* ref);
  BPath(const BPath&) = default;
  BPath& operator=(const BPath&) = default;

  // leaf, when given, must be relative; it is appended to dir.
  status_t SetTo(const char* dir, const char* leaf = nullptr, bool normalize = false);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  void Unset();
  status_t InitCheck() const { return fStatus; }

  // Appends a relative path.
  status_t Append(const char* path, bool normalize = false);

  // Null while the path is not initialized.
  const char* Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }
  // The last component; empty for "/", null while not initialized.
  const char* Leaf() const;
  // B_ENTRY_NOT_FOUND for "/", which has no parent.
  status_t GetParent(BPath* parent) const;

  bool operator==(const BPath& o) const;
  bool operator==(const char* path) const;

 private:
  std::string fPath;
  status_t fStatus = B_NO_INIT;
};
