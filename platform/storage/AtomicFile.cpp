/*
 * Writes a file's new content under a temporary name and puts it in place with a single rename.
 * SetTo() settles the real target and hands the temporary file's descriptor to BFile, the write
 * overrides note the first error, and Commit() checks that note before it touches anything. A
 * non-empty fTemp marks a replacement in progress; Abandon() uses it to know what to remove, and
 * Commit() refuses to run without it.
 */
#include "AtomicFile.h"

#include "Entry.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo::storage;

namespace {

// The umask cannot be read without changing it (not thread-safe); the kernel shows it here.
mode_t current_umask() {
  FILE* f = fopen("/proc/self/status", "re");
  // 022 is the answer when the file cannot be opened or has no Umask line. The value is read as
  // octal, so "0022" gives 022, and the blank in the format also matches a tab.
  mode_t mask = 022;
  if (f == nullptr) return mask;
  char line[256];
  while (fgets(line, sizeof line, f) != nullptr) {
    unsigned value;
    if (sscanf(line, "Umask: %o", &value) == 1) {
      mask = mode_t(value);
      break;
    }
  }
  fclose(f);
  return mask;
}

status_t sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return b_status_from_errno(errno);
  int rc = fsync(fd);
  // close() may overwrite errno, so the result of fsync() is saved first.
  int err = errno;
  close(fd);
  // Some file systems cannot sync a folder; the rename itself is done then.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return b_status_from_errno(err);
  return B_OK;
}

}  // namespace

BAtomicFile::~BAtomicFile() { Abandon(); }

void BAtomicFile::Abandon() {
  if (!fTemp.empty()) unlink(fTemp.c_str());
  fTemp.clear();
  fTarget.clear();
  fWriteError = B_OK;
}

void BAtomicFile::Unset() {
  BFile::Unset();
  Abandon();
}

status_t BAtomicFile::SetTo(const char* path, uint32 openMode) {
  // An earlier uncommitted replacement is dropped here, even if the new arguments then prove
  // unusable.
  Unset();
  uint32 access = openMode & B_ACCESS_MODE_MASK;
  if (access != B_WRITE_ONLY && access != B_READ_WRITE) return Fail(B_BAD_VALUE);
  std::string target;
  status_t status = absolute_path(path, &target);
  if (status == B_OK) status = resolve_folder(&target);
  if (status != B_OK) return Fail(status);

  // rename() would replace a link itself, not the file it leads to, so the link is resolved first.
  // That also puts the temporary file in the real file's folder, and rename() cannot cross file
  // systems.
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) != nullptr) target = resolved;
  }
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(B_IS_A_DIRECTORY);

  std::string folder, leaf;
  split_path(target, &folder, &leaf);
  // ".<leaf>.XXXXXX", the leaf shortened so the name stays within NAME_MAX.
  std::string temp = join_path(folder, "." + leaf.substr(0, NAME_MAX - 8) + ".XXXXXX");
  // The two dots and six X's take 8 bytes: with a NAME_MAX of 255, a 250-byte leaf is cut to 247.
  // mkostemp() writes the final name into its argument, hence the writable, null-terminated copy.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail(b_status_from_errno(errno));
  fTemp = name.data();
  fTarget = target;
  return AdoptFile(fd, fTemp, access);
}

status_t BAtomicFile::SetTo(const entry_ref* ref, uint32 openMode) {
  Unset();
  if (ref == nullptr || !ref->IsSet()) return Fail(B_BAD_VALUE);
  return Fail(SetTo(ref->Path().c_str(), openMode));
}

status_t BAtomicFile::SetTo(const BEntry* entry, uint32 openMode) {
  Unset();
  if (entry == nullptr) return Fail(B_BAD_VALUE);
  entry_ref ref;
  status_t status = entry->GetRef(&ref);
  if (status != B_OK) return Fail(status);
  return Fail(SetTo(&ref, openMode));
}

ssize_t BAtomicFile::Write(const void* buffer, size_t size) {
  ssize_t n = BFile::Write(buffer, size);
  // Only the first error is kept, and a later successful write does not clear it. Once fTemp is
  // empty, after a commit, errors are no longer noted.
  if (n < 0 && fWriteError == B_OK && !fTemp.empty()) fWriteError = status_t(n);
  return n;
}

ssize_t BAtomicFile::WriteAt(off_t position, const void* buffer, size_t size) {
  ssize_t n = BFile::WriteAt(position, buffer, size);
  if (n < 0 && fWriteError == B_OK && !fTemp.empty()) fWriteError = status_t(n);
  return n;
}

status_t BAtomicFile::Commit() {
  // With nothing pending, a failed SetTo() reports its own error; an object that is otherwise
  // fine, such as one already committed, gets B_NOT_ALLOWED.
  if (fTemp.empty()) return InitCheck() != B_OK ? InitCheck() : B_NOT_ALLOWED;
  status_t status = fWriteError;
  int fd = FD();
  if (status == B_OK && fsync(fd) != 0) status = b_status_from_errno(errno);

  if (status == B_OK) {
    // mkostemp() creates the file with mode 0600, so both branches must set the mode: the old
    // file's bits, or for a new target 0666 less the umask, which is 0644 with 022.
    struct stat old;
    if (stat(fTarget.c_str(), &old) == 0) {
      if (fchmod(fd, old.st_mode & 07777) != 0) status = b_status_from_errno(errno);
      if (status == B_OK && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Only root can give the file back to its owner; others keep their own.
        if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) status = b_status_from_errno(errno);
      }
      // O_NONBLOCK keeps the open from waiting if the target is a FIFO; O_PATH needs no read
      // permission on the file itself.
      int oldFd = open(fTarget.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (oldFd < 0) oldFd = open(fTarget.c_str(), O_PATH | O_CLOEXEC);
      std::vector<std::string> oldNames, newNames;
      if (status == B_OK && oldFd >= 0 && list_user_attrs(oldFd, &oldNames) == B_OK &&
          list_user_attrs(fd, &newNames) == B_OK) {
        // Attributes already set on the new file win over the old ones. One that cannot be read is
        // skipped, but one that cannot be written ends the commit before the rename.
        for (const auto& name : oldNames) {
          bool present = false;
          for (const auto& n : newNames) present = present || n == name;
          if (present) continue;
          std::vector<char> value;
          if (read_raw_attr(oldFd, name.c_str(), &value) != B_OK) continue;
          status = write_raw_attr(fd, name.c_str(), value.data(), value.size());
          if (status != B_OK) break;
        }
      }
      if (oldFd >= 0) close(oldFd);
    } else if (fchmod(fd, 0666 & ~current_umask()) != 0) {
      status = b_status_from_errno(errno);
    }
  }
  // The mode and attributes changed after the first flush, so they are flushed too before the
  // rename makes the file visible under the target's name.
  if (status == B_OK && fsync(fd) != 0) status = b_status_from_errno(errno);
  if (status == B_OK && rename(fTemp.c_str(), fTarget.c_str()) != 0) status = b_status_from_errno(errno);
  if (status != B_OK) {
    Unset();
    return status;
  }

  // Abandon() clears fTarget, so the path is copied for the reopening below.
  std::string target = fTarget, folder, leaf;
  split_path(target, &folder, &leaf);
  fTemp.clear();  // the temporary name is gone: nothing to remove any more
  status = sync_folder(folder);
  uint32 access = IsReadable() ? B_READ_WRITE : B_WRITE_ONLY;
  // BFile still knows the file by its temporary path. A duplicate descriptor keeps the file open
  // across Unset(), so it can be adopted again under the target's path; the access mode has to be
  // read before that.
  int keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  BFile::Unset();
  Abandon();
  if (keep >= 0) AdoptFile(keep, target, access);
  return status;
}
