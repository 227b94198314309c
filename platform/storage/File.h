// An open regular file: a node with a byte stream. Open modes are in StorageDefs.h.
// A file is reached through links. Opening a folder fails with B_IS_A_DIRECTORY.
//
// Files the program writes for keeps (projects, settings) go through BAtomicFile instead, so
// that a failed write never destroys the old contents.
#pragma once

#include "Node.h"

#include <DataIO.h>

class BFile : public BNode, public BPositionIO {
 public:
  BFile() = default;
  BFile(const char* path, uint32 openMode);
  BFile(const entry_ref* ref, uint32 openMode);
  BFile(const BEntry* entry, uint32 openMode);
  BFile(const BDirectory* dir, const char* path, uint32 openMode);
  ~BFile() override;

  status_t SetTo(const char* path, uint32 openMode);
  status_t SetTo(const entry_ref* ref, uint32 openMode);
  status_t SetTo(const BEntry* entry, uint32 openMode);
  status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
  void Unset() override;

  bool IsReadable() const;
  bool IsWritable() const;

  // Read and Write move the file position; with B_OPEN_AT_END every write appends.
  ssize_t Read(void* buffer, size_t size) override;
  ssize_t Write(const void* buffer, size_t size) override;
  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 whence) override;
  off_t Position() const override;
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

 protected:
  status_t AdoptFile(int fd, std::string path, uint32 openMode);

 private:
  uint32 fMode = 0;
};
