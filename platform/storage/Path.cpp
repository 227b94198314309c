/*
 * Keeps an absolute path as text together with a status. The SetTo overloads clear the object
 * first, and the text counts only while fStatus is B_OK. Append and GetParent build their results
 * through SetTo, so they follow the same folding rules.
 */
#include "Path.h"

#include "Entry.h"
#include "StoragePrivate.h"

#include <EntryRef.h>

#include <cstring>

using namespace kalvo::storage;

BPath::BPath(const char* dir, const char* leaf, bool normalize) { SetTo(dir, leaf, normalize); }
BPath::BPath(const BEntry* entry) { SetTo(entry); }
BPath::BPath(const entry_ref* ref) { SetTo(ref); }

status_t BPath::SetTo(const char* dir, const char* leaf, bool normalize) {
  Unset();
  if (dir == nullptr) return fStatus = B_BAD_VALUE;
  std::string joined = dir;
  if (leaf != nullptr) {
    // An absolute leaf would otherwise be joined silently below dir.
    if (leaf[0] == '/') return fStatus = B_BAD_VALUE;
    joined += '/';
    joined += leaf;
  }
  std::string path;
  status_t status = absolute_path(joined.c_str(), &path);
  if (status == B_OK && normalize) status = resolve_folder(&path);
  if (status != B_OK) return fStatus = status;
  fPath = std::move(path);
  return fStatus = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref) {
  Unset();
  if (ref == nullptr || !ref->IsSet()) return fStatus = B_BAD_VALUE;
  return SetTo(ref->Path().c_str());
}

status_t BPath::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return fStatus = B_BAD_VALUE;
  return entry->GetPath(this);
}

void BPath::Unset() {
  fPath.clear();
  fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize) {
  if (fStatus != B_OK) return fStatus;
  if (path == nullptr || path[0] == '/') return B_BAD_VALUE;
  // Built in a second object because SetTo clears its own text before reading its arguments. A
  // failed append therefore leaves this path as it was.
  BPath appended;
  status_t status = appended.SetTo(fPath.c_str(), path, normalize);
  if (status == B_OK) *this = appended;
  return status;
}

const char* BPath::Leaf() const {
  if (fStatus != B_OK) return nullptr;
  // An absolute path always has a slash: "/a/b" gives "b", and "/" gives the empty text after it.
  return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const {
  if (parent == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  if (fPath == "/") return B_ENTRY_NOT_FOUND;
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  return parent->SetTo(folder.c_str());
}

// Two paths without text are equal only when they hold the same status code.
bool BPath::operator==(const BPath& o) const {
  return fStatus == o.fStatus && (fStatus != B_OK || fPath == o.fPath);
}

bool BPath::operator==(const char* path) const {
  if (fStatus != B_OK) return path == nullptr;
  return path != nullptr && fPath == path;
}
