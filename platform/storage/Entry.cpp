/*
 * Turns a path, an entry_ref or a folder with a relative path into one absolute path string, then
 * answers questions about that name, renames it or removes it. Valid input to a SetTo overload
 * ends in the one that takes a plain path, which resolves the folder part. No descriptor is held:
 * queries run lstat on the stored path when called, so answers follow changes on disk. Rename and
 * MoveTo meet in MoveToPath, which updates fPath once the rename has succeeded.
 */
#include "Entry.h"

#include "Directory.h"
#include "Path.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace kalvo::storage;

// A constructor cannot return a status, so a failure stays in fStatus and the caller has to ask
// InitCheck.
BEntry::BEntry(const char* path, bool traverse) { SetTo(path, traverse); }
BEntry::BEntry(const entry_ref* ref, bool traverse) { SetTo(ref, traverse); }
BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) { SetTo(dir, path, traverse); }

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  std::string full;
  status_t status = absolute_path(path, &full);
  if (status == B_OK) status = resolve_folder(&full);
  if (status != B_OK) return fStatus = status;
  // A leaf that is missing or is not a link skips this block and is kept as it is, so an entry can
  // name a file still to be created. realpath follows the whole chain of links and fails on a
  // dangling one.
  if (traverse) {
    struct stat st;
    if (lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(full.c_str(), resolved) == nullptr) return fStatus = b_status_from_errno(errno);
      full = resolved;
    }
  }
  // Filled only after the steps above have passed, so an entry whose SetTo failed has an empty
  // path.
  fPath = std::move(full);
  return fStatus = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  Unset();
  if (ref == nullptr || !ref->IsSet()) return fStatus = B_BAD_VALUE;
  return SetTo(ref->Path().c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse) {
  Unset();
  if (path == nullptr) return fStatus = B_BAD_VALUE;
  if (path[0] == '/') return SetTo(path, traverse);
  if (dir == nullptr) return fStatus = B_BAD_VALUE;
  BEntry folder;
  status_t status = dir->GetEntry(&folder);
  if (status != B_OK) return fStatus = status;
  return SetTo(join_path(folder.fPath, path).c_str(), traverse);
}

void BEntry::Unset() {
  fPath.clear();
  fStatus = B_NO_INIT;
}

// lstat reports on a link itself, and Exists and the Is methods inherit that: a link to a folder
// gives IsSymLink true and IsDirectory false, and a dangling link exists.
status_t BEntry::GetStat(struct stat* st) const {
  if (st == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  if (lstat(fPath.c_str(), st) != 0) return b_status_from_errno(errno);
  return B_OK;
}

bool BEntry::Exists() const {
  struct stat st;
  return GetStat(&st) == B_OK;
}

bool BEntry::IsFile() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  if (leaf.empty()) leaf = ".";  // the root folder
  *ref = entry_ref(folder, leaf);
  return B_OK;
}

status_t BEntry::GetPath(BPath* path) const {
  if (path == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) {
    path->Unset();
    return fStatus;
  }
  return path->SetTo(fPath.c_str());
}

status_t BEntry::GetName(char* name) const {
  if (name == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  if (leaf.empty()) leaf = "/";
  snprintf(name, B_FILE_NAME_LENGTH, "%s", leaf.c_str());
  return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const {
  if (parent == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  if (fPath == "/") return B_ENTRY_NOT_FOUND;
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  return parent->SetTo(folder.c_str());
}

status_t BEntry::GetParent(BDirectory* parent) const {
  if (parent == nullptr) return B_BAD_VALUE;
  BEntry entry;
  status_t status = GetParent(&entry);
  if (status != B_OK) return status;
  return parent->SetTo(&entry);
}

status_t BEntry::GetNodeRef(node_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status != B_OK) return status;
  ref->device = st.st_dev;
  ref->node = st.st_ino;
  ref->path = fPath;
  return B_OK;
}

status_t BEntry::GetModificationTime(time_t* mtime) const {
  if (mtime == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *mtime = st.st_mtime;
  return status;
}

status_t BEntry::Remove() {
  if (fStatus != B_OK) return fStatus;
  struct stat st;
  if (lstat(fPath.c_str(), &st) != 0) return b_status_from_errno(errno);
  // The lstat above looks at the entry itself, so a link to a folder goes to unlink and its target
  // stays. rmdir refuses a folder that still has content.
  int rc = S_ISDIR(st.st_mode) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
  return rc == 0 ? B_OK : b_status_from_errno(errno);
}

status_t BEntry::MoveToPath(const std::string& target, bool clobber) {
  std::string full;
  status_t status = absolute_path(target.c_str(), &full);
  if (status == B_OK) status = resolve_folder(&full);
  if (status != B_OK) return status;
  // Without this test, renaming an entry to its own name without clobber would fail, because the
  // entry itself occupies the target.
  if (full == fPath) return B_OK;
  int rc = renameat2(AT_FDCWD, fPath.c_str(), AT_FDCWD, full.c_str(), clobber ? 0 : RENAME_NOREPLACE);
  // EINVAL can also mean that a folder is being moved into itself. If the target name is free,
  // rename then fails with EINVAL again, so that error is still reported.
  if (rc != 0 && errno == EINVAL && !clobber) {
    // File systems without RENAME_NOREPLACE: check, then rename (not atomic, but they are rare).
    struct stat st;
    if (lstat(full.c_str(), &st) == 0) return B_FILE_EXISTS;
    rc = rename(fPath.c_str(), full.c_str());
  }
  if (rc != 0) return b_status_from_errno(errno);
  fPath = std::move(full);
  return B_OK;
}

status_t BEntry::Rename(const char* path, bool clobber) {
  if (fStatus != B_OK) return fStatus;
  if (path == nullptr || *path == '\0') return B_BAD_VALUE;
  if (path[0] == '/') return MoveToPath(path, clobber);
  // For /a/b/old and the path new, the folder is /a/b and the target /a/b/new; the old leaf is
  // dropped.
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  return MoveToPath(join_path(folder, path), clobber);
}

status_t BEntry::MoveTo(const BDirectory* dir, const char* path, bool clobber) {
  if (fStatus != B_OK) return fStatus;
  if (dir == nullptr) return B_BAD_VALUE;
  BEntry folder;
  status_t status = dir->GetEntry(&folder);
  if (status != B_OK) return status;
  std::string parent, leaf;
  split_path(fPath, &parent, &leaf);
  if (path != nullptr && path[0] == '/') return MoveToPath(path, clobber);
  return MoveToPath(join_path(folder.fPath, path != nullptr ? std::string(path) : leaf), clobber);
}

// Compares path strings, not nodes, so two hard links to one file are unequal. Entries in error
// are equal when their status codes match, and one in error never equals a valid one.
bool BEntry::operator==(const BEntry& o) const {
  if (fStatus != B_OK || o.fStatus != B_OK) return fStatus == o.fStatus;
  return fPath == o.fPath;
}

status_t get_ref_for_path(const char* path, entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  BEntry entry;
  status_t status = entry.SetTo(path);
  if (status != B_OK) return status;
  return entry.GetRef(ref);
}
