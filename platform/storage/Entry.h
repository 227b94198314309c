// A named place in the file system, which may or may not hold a node. The folder part is
// always resolved (and must exist); the leaf is resolved only when traverse is true, so by
// default an entry for a symbolic link is the link itself. A dangling link with traverse = true
// is an error (B_ENTRY_NOT_FOUND); with traverse = false it is the link.
#pragma once

#include "StorageDefs.h"

#include <EntryRef.h>

#include <string>
#include <sys/stat.h>
#include <ctime>

class BDirectory;
class BPath;

class BEntry {
 public:
  BEntry() = default;
  explicit BEntry(const char* path, bool traverse = false);
  explicit BEntry(const entry_ref* ref, bool traverse = false);
  BEntry(const BDirectory* dir, const char* path, bool traverse = false);
  BEntry(const BEntry&) = default;
  BEntry& operator=(const BEntry&) = default;

  status_t SetTo(const char* path, bool traverse = false);
  status_t SetTo(const entry_ref* ref, bool traverse = false);
  // path relative to dir, or absolute (then dir is ignored).
  status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
  void Unset();
  status_t InitCheck() const { return fStatus; }

  bool Exists() const;
  bool IsFile() const;       // a regular file (the link itself is not one)
  bool IsDirectory() const;
  bool IsSymLink() const;

  status_t GetRef(entry_ref* ref) const;
  status_t GetPath(BPath* path) const;
  // name must hold B_FILE_NAME_LENGTH bytes.
  status_t GetName(char* name) const;
  status_t GetParent(BEntry* parent) const;
  status_t GetParent(BDirectory* parent) const;
  // The node of the entry itself (a link's own node, not its target's).
  status_t GetNodeRef(node_ref* ref) const;
  status_t GetStat(struct stat* st) const;
  status_t GetModificationTime(time_t* mtime) const;

  // Removes the entry (a file, link or empty folder); the BEntry stays set to the name.
  status_t Remove();
  // New name in the same folder, or a relative path against it, or an absolute path.
  // Without clobber an existing entry there gives B_FILE_EXISTS. The BEntry follows.
  status_t Rename(const char* path, bool clobber = false);
  // Into dir, under path (or the current name when path is null).
  status_t MoveTo(const BDirectory* dir, const char* path = nullptr, bool clobber = false);

  bool operator==(const BEntry& o) const;
  bool operator!=(const BEntry& o) const { return !(*this == o); }

 private:
  status_t MoveToPath(const std::string& target, bool clobber);

  std::string fPath;  // absolute; folder resolved
  status_t fStatus = B_NO_INIT;
};

// The reference for a path (folder resolved, leaf kept); the entry need not exist.
status_t get_ref_for_path(const char* path, entry_ref* ref);
