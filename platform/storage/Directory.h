// An open folder and a walk over its entries ("." and ".." are never listed). The walk
// never fails on a broken link: asked to traverse, it gives the link itself instead.
#pragma once

#include "Entry.h"
#include "Node.h"

#include <dirent.h>
#include <sys/types.h>

class BFile;

class BDirectory : public BNode {
 public:
  BDirectory() = default;
  explicit BDirectory(const char* path);
  explicit BDirectory(const entry_ref* ref);
  explicit BDirectory(const BEntry* entry);
  BDirectory(const BDirectory* dir, const char* path);
  ~BDirectory() override;

  status_t SetTo(const char* path);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const BDirectory* dir, const char* path);
  void Unset() override;

  status_t GetEntry(BEntry* entry) const;

  // B_ENTRY_NOT_FOUND after the last entry.
  status_t GetNextEntry(BEntry* entry, bool traverse = false);
  status_t GetNextRef(entry_ref* ref);
  status_t Rewind();
  // Counts from the start and leaves the walk rewound.
  int32 CountEntries();

  // path relative to this folder, or absolute (then it must lie inside it).
  bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
  bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;
  status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;

  status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
  status_t CreateDirectory(const char* path, BDirectory* dir);

 private:
  DIR* fDir = nullptr;
};

// Creates the folder and every missing parent. B_OK when it exists already as a folder;
// B_NOT_A_DIRECTORY when something else is in the way.
status_t create_directory(const char* path, mode_t mode);
