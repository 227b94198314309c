/*
 * Implements byte streams over memory on a few primitives. Read and Write take Position, call
 * ReadAt or WriteAt there and seek past the bytes moved; ReadExactly and WriteExactly repeat them
 * until the full size is done. Counts and errors share one signed return value, so a caller tests
 * for a negative before using it as a size. Nothing here locks, so threads sharing a stream need
 * their own guard.
 */
#include "DataIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

status_t BDataIO::ReadExactly(void* buffer, size_t size) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = Read(p, size);
    if (n < 0) return status_t(n);
    // Zero means no progress, so going on could loop forever. Bytes read before this stay in the
    // caller's buffer.
    if (n == 0) return B_IO_ERROR;
    p += n;
    size -= size_t(n);
  }
  return B_OK;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size) {
  auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = Write(p, size);
    if (n < 0) return status_t(n);
    if (n == 0) return B_IO_ERROR;
    p += n;
    size -= size_t(n);
  }
  return B_OK;
}

ssize_t BPositionIO::Read(void* buffer, size_t size) {
  off_t pos = Position();
  ssize_t n = ReadAt(pos, buffer, size);
  if (n > 0) Seek(pos + n, SEEK_SET);
  return n;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size) {
  off_t pos = Position();
  ssize_t n = WriteAt(pos, buffer, size);
  if (n > 0) Seek(pos + n, SEEK_SET);
  return n;
}

status_t BPositionIO::SetSize(off_t) { return B_UNSUPPORTED; }

status_t BPositionIO::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  return B_UNSUPPORTED;
}

namespace {

// Resolves a seek request; returns -1 for a position before the start.
off_t resolve_seek(off_t position, uint32 whence, off_t current, off_t end) {
  off_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = current; break;
    case SEEK_END: base = end; break;
    default: return -1;
  }
  // Tested before adding, since signed overflow is undefined. A negative position needs no such
  // test because base is not negative: with end 10, SEEK_END and -3 give 7, while -11 is refused
  // below.
  if ((position > 0 && base > std::numeric_limits<off_t>::max() - position)) return -1;
  off_t result = base + position;
  return result < 0 ? -1 : result;
}

}  // namespace

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fBuffer(static_cast<char*>(data)), fLength(length), fCapacity(length), fReadOnly(false) {}

// The const is cast away only so that both constructors can fill one field; fReadOnly makes
// WriteAt and SetSize refuse before they change anything.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fBuffer(const_cast<char*>(static_cast<const char*>(data))),
      fLength(length), fCapacity(length), fReadOnly(true) {}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size) {
  if (buffer == nullptr || position < 0) return B_BAD_VALUE;
  if (size_t(position) >= fLength) return 0;
  size_t n = std::min(size, fLength - size_t(position));
  std::memcpy(buffer, fBuffer + position, n);
  return ssize_t(n);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size) {
  if (fReadOnly) return B_NOT_ALLOWED;
  if (buffer == nullptr || position < 0) return B_BAD_VALUE;
  if (size_t(position) >= fCapacity) return 0;
  // Writes what fits: with capacity 10, 5 bytes at position 8 store 2 and return 2. A further
  // write at 10 returns 0, which WriteExactly turns into B_IO_ERROR.
  size_t n = std::min(size, fCapacity - size_t(position));
  std::memcpy(fBuffer + position, buffer, n);
  fLength = std::max(fLength, size_t(position) + n);
  return ssize_t(n);
}

off_t BMemoryIO::Seek(off_t position, uint32 whence) {
  off_t p = resolve_seek(position, whence, fPosition, off_t(fLength));
  if (p < 0) return B_BAD_VALUE;
  fPosition = p;
  return p;
}

off_t BMemoryIO::Position() const { return fPosition; }

status_t BMemoryIO::SetSize(off_t size) {
  if (fReadOnly) return B_NOT_ALLOWED;
  if (size < 0 || size_t(size) > fCapacity) return B_BAD_VALUE;
  fLength = size_t(size);
  return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  *size = off_t(fLength);
  return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size) {
  if (buffer == nullptr || position < 0) return B_BAD_VALUE;
  if (size_t(position) >= fData.size()) return 0;
  size_t n = std::min(size, fData.size() - size_t(position));
  std::memcpy(buffer, fData.data() + position, n);
  return ssize_t(n);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size) {
  if (buffer == nullptr || position < 0) return B_BAD_VALUE;
  // The position is tested first so that the subtraction cannot wrap below zero.
  if (size_t(position) > kMaxLength || size > kMaxLength - size_t(position)) return B_NO_MEMORY;
  if (size == 0) return 0;  // an empty buffer has no storage to copy into
  size_t end = size_t(position) + size;
  if (end > fData.size()) {
    try {
      // New bytes are zero, so writing 2 bytes at position 5 of an empty buffer leaves five zeros
      // before them. Growth can move the storage, which invalidates pointers got from Buffer().
      fData.resize(end);
    } catch (const std::exception&) {
      return B_NO_MEMORY;
    }
  }
  std::memcpy(fData.data() + position, buffer, size);
  return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 whence) {
  off_t p = resolve_seek(position, whence, fPosition, off_t(fData.size()));
  if (p < 0) return B_BAD_VALUE;
  fPosition = p;
  return p;
}

off_t BMallocIO::Position() const { return fPosition; }

status_t BMallocIO::SetSize(off_t size) {
  if (size < 0) return B_BAD_VALUE;
  if (size_t(size) > kMaxLength) return B_NO_MEMORY;
  try {
    // fPosition stays even if it now lies past the end; a read there returns 0 and a write fills
    // the gap.
    fData.resize(size_t(size));
  } catch (const std::exception&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  *size = off_t(fData.size());
  return B_OK;
}
