/*
 * Puts a byte stream on top of the descriptor that BNode keeps. SetTo with a folder makes an
 * entry, an entry becomes a ref, and a ref becomes the path that is opened; AdoptFile then hands
 * the descriptor to BNode and keeps the mode. Stream calls return the InitCheck status if no file
 * is open. Read, Write and Seek share the kernel's file position, which ReadAt and WriteAt leave
 * alone.
 */
#include "File.h"

#include "Directory.h"
#include "Entry.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo::storage;

namespace {
// openMode goes to open unchanged, so bits outside this set would reach the kernel as other flags.
constexpr uint32 kAllowedModes = B_ACCESS_MODE_MASK | B_FAIL_IF_EXISTS | B_CREATE_FILE | B_ERASE_FILE | B_OPEN_AT_END;
}

BFile::BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }
BFile::BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }
BFile::BFile(const BEntry* entry, uint32 openMode) { SetTo(entry, openMode); }
BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) { SetTo(dir, path, openMode); }
// This closes the descriptor, and the base destructor then finds fFd at -1, so nothing is closed
// twice.
BFile::~BFile() { BFile::Unset(); }

void BFile::Unset() {
  BNode::Unset();
  fMode = 0;
}

status_t BFile::AdoptFile(int fd, std::string path, uint32 openMode) {
  status_t status = Adopt(fd, std::move(path));
  fMode = openMode;
  return status;
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
  Unset();
  if ((openMode & ~kAllowedModes) != 0 || (openMode & B_ACCESS_MODE_MASK) == O_ACCMODE) return Fail(B_BAD_VALUE);
  std::string full;
  status_t status = absolute_path(path, &full);
  if (status != B_OK) return Fail(status);
  // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY stops a terminal
  // device from becoming the controlling terminal. A new file gets mode 0666 less the umask.
  int fd = open(full.c_str(), int(openMode) | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    // open(2) lets O_RDONLY open a folder; a BFile never does.
    return Fail(b_status_from_errno(errno));
  }
  struct stat st;
  // Testing the descriptor instead of the path checks the very object that was opened. BNode does
  // not own it yet, so it has to be closed here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return Fail(B_IS_A_DIRECTORY);
  }
  return AdoptFile(fd, std::move(full), openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
  Unset();
  if (ref == nullptr || !ref->IsSet()) return Fail(B_BAD_VALUE);
  return Fail(SetTo(ref->Path().c_str(), openMode));
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
  Unset();
  if (entry == nullptr) return Fail(B_BAD_VALUE);
  entry_ref ref;
  status_t status = entry->GetRef(&ref);
  if (status != B_OK) return Fail(status);
  return Fail(SetTo(&ref, openMode));
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode) {
  Unset();
  BEntry entry(dir, path);
  if (entry.InitCheck() != B_OK) return Fail(entry.InitCheck());
  return Fail(SetTo(&entry, openMode));
}

bool BFile::IsReadable() const {
  uint32 access = fMode & B_ACCESS_MODE_MASK;
  // The status test is needed because fMode is 0 after Unset, which is the same value as O_RDONLY.
  return InitCheck() == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const {
  uint32 access = fMode & B_ACCESS_MODE_MASK;
  return InitCheck() == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  for (;;) {
    ssize_t n = read(FD(), buffer, size);
    // A count smaller than size is a normal result, and 0 for a nonzero size means the end. The
    // loop repeats only a call that a signal broke off before any byte was moved.
    if (n >= 0) return n;
    if (errno != EINTR) return b_status_from_errno(errno);
  }
}

ssize_t BFile::Write(const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  for (;;) {
    ssize_t n = write(FD(), buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return b_status_from_errno(errno);
  }
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (position < 0) return B_BAD_VALUE;
  for (;;) {
    ssize_t n = pread(FD(), buffer, size, position);
    if (n >= 0) return n;
    if (errno != EINTR) return b_status_from_errno(errno);
  }
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (position < 0) return B_BAD_VALUE;
  for (;;) {
    ssize_t n = pwrite(FD(), buffer, size, position);
    if (n >= 0) return n;
    if (errno != EINTR) return b_status_from_errno(errno);
  }
}

off_t BFile::Seek(off_t position, uint32 whence) {
  if (InitCheck() != B_OK) return InitCheck();
  off_t result = lseek(FD(), position, int(whence));
  return result < 0 ? off_t(b_status_from_errno(errno)) : result;
}

off_t BFile::Position() const {
  if (InitCheck() != B_OK) return InitCheck();
  off_t result = lseek(FD(), 0, SEEK_CUR);
  return result < 0 ? off_t(b_status_from_errno(errno)) : result;
}

status_t BFile::SetSize(off_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (size < 0) return B_BAD_VALUE;
  // Growing the file fills the new part with zero bytes. The file position does not move, even if
  // it is then past the end.
  return ftruncate(FD(), size) == 0 ? B_OK : b_status_from_errno(errno);
}

status_t BFile::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *size = st.st_size;
  return status;
}
