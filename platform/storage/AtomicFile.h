// Replaces a file as a whole or not at all. The data go to a temporary file beside the
// target; Commit() flushes it, gives it the old file's permission bits and the "user."
// attributes it lacks (so the file type survives a save), renames it over the target and
// flushes the folder. Without Commit() (destruction, Unset, or any failure) the temporary
// file is removed and the old file is left exactly as it was.
//
// A failed Write or WriteAt is remembered: Commit() then fails with that error, so a caller
// that missed a short disk never reports a save as done. A target that is a symbolic link is
// replaced at the place the link leads to; the link stays.
//
//   BAtomicFile file;
//   if (file.SetTo(path) != B_OK) ...;
//   file.Write(...);                     // BFile and BPositionIO calls work as usual
//   BNodeInfo(&file).SetType("text/x-...");  // attributes go to the new file
//   if (file.Commit() != B_OK) ...;      // the only point where the target changes
#pragma once

#include "File.h"

class BAtomicFile : public BFile {
 public:
  BAtomicFile() = default;
  explicit BAtomicFile(const char* path, uint32 openMode = B_WRITE_ONLY) { SetTo(path, openMode); }
  ~BAtomicFile() override;

  // openMode: B_WRITE_ONLY or B_READ_WRITE; the new file always starts empty. The target's
  // folder must exist and be writable.
  status_t SetTo(const char* path, uint32 openMode = B_WRITE_ONLY);
  status_t SetTo(const entry_ref* ref, uint32 openMode = B_WRITE_ONLY);
  status_t SetTo(const BEntry* entry, uint32 openMode = B_WRITE_ONLY);
  // Drops the new data; the target is untouched.
  void Unset() override;

  ssize_t Write(const void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;

  // After success the object is a BFile open on the replaced target.
  status_t Commit();
  // The file being replaced (null before SetTo).
  const char* TargetPath() const { return fTarget.empty() ? nullptr : fTarget.c_str(); }

 private:
  void Abandon();

  std::string fTarget;
  std::string fTemp;
  status_t fWriteError = B_OK;
};
