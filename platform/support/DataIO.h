// Byte streams. BDataIO reads and writes; BPositionIO adds a position; BMemoryIO works on a
// caller's buffer of fixed size; BMallocIO on a buffer it grows itself. Flattened messages
// are written to and read from these.
#pragma once

#include "SupportDefs.h"

#include <vector>

class BDataIO {
 public:
  virtual ~BDataIO() = default;
  // Return the number of bytes moved (possibly fewer than asked), or a negative status code.
  virtual ssize_t Read(void* buffer, size_t size) = 0;
  virtual ssize_t Write(const void* buffer, size_t size) = 0;

  // Loop until all bytes moved; B_IO_ERROR (or the error met) when the stream ends early.
  status_t ReadExactly(void* buffer, size_t size);
  status_t WriteExactly(const void* buffer, size_t size);
};


class BPositionIO : public BDataIO {
 public:
  ssize_t Read(void* buffer, size_t size) override;
  ssize_t Write(const void* buffer, size_t size) override;
  virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
  virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
  // whence is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or a negative status.
  virtual off_t Seek(off_t position, uint32 whence) = 0;
  virtual off_t Position() const = 0;
  virtual status_t SetSize(off_t size);
  virtual status_t GetSize(off_t* size) const;
};

class BMemoryIO : public BPositionIO {
 public:
  BMemoryIO(void* data, size_t length);        // read and write, never grows
  BMemoryIO(const void* data, size_t length);  // read only
  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 whence) override;
  off_t Position() const override;
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

 private:
  char* fBuffer;
  size_t fLength;  // bytes of valid data
  size_t fCapacity;
  off_t fPosition = 0;
  bool fReadOnly;
};

class BMallocIO : public BPositionIO {
 public:
  // Writes or sizes beyond this are B_NO_MEMORY instead of an allocation that cannot succeed.
  static constexpr size_t kMaxLength = size_t(1) << 31;

  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 whence) override;
  off_t Position() const override;
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

  const void* Buffer() const { return fData.data(); }
  size_t BufferLength() const { return fData.size(); }

 private:
  std::vector<char> fData;
  off_t fPosition = 0;
};
