/*
 * Opens a folder, walks its entries, and finds, tests or creates things in it. The SetTo()
 * overloads reduce their arguments to a path and end in the path version, which opens two
 * descriptors: one for BNode and one owned by the fDir stream. The walking methods share the
 * position of fDir, so a count disturbs a walk in progress. Entries and new items are reached
 * through full paths built from NodePath(), not through the open descriptor.
 */
#include "Directory.h"

#include "File.h"
#include "Path.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo::storage;

// The constructors drop the status of SetTo(), so a caller has to ask InitCheck().
BDirectory::BDirectory(const char* path) { SetTo(path); }
BDirectory::BDirectory(const entry_ref* ref) { SetTo(ref); }
BDirectory::BDirectory(const BEntry* entry) { SetTo(entry); }
BDirectory::BDirectory(const BDirectory* dir, const char* path) { SetTo(dir, path); }
// Virtual dispatch in a destructor stops at this class anyway; the qualified name makes that
// plain.
BDirectory::~BDirectory() { BDirectory::Unset(); }

void BDirectory::Unset() {
  if (fDir != nullptr) closedir(fDir);
  fDir = nullptr;
  BNode::Unset();
}

status_t BDirectory::SetTo(const char* path) {
  Unset();
  std::string full;
  status_t status = absolute_path(path, &full);
  if (status == B_OK) status = resolve_folder(&full);
  if (status != B_OK) return Fail(status);
  int fd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(b_status_from_errno(errno));
  // closedir() also closes the descriptor given to fdopendir(), so the stream gets a duplicate and
  // BNode keeps its own.
  int walkFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = walkFd < 0 ? nullptr : fdopendir(walkFd);
  if (dir == nullptr) {
    // Either call above may have failed; errno is saved before the close() calls can change it.
    int err = errno;
    if (walkFd >= 0) close(walkFd);
    close(fd);
    return Fail(b_status_from_errno(err));
  }
  // Both handles exist before the object takes either, so a failure above leaves it unset.
  Adopt(fd, std::move(full));
  fDir = dir;
  return B_OK;
}

status_t BDirectory::SetTo(const entry_ref* ref) {
  Unset();
  if (ref == nullptr || !ref->IsSet()) return Fail(B_BAD_VALUE);
  return Fail(SetTo(ref->Path().c_str()));
}

status_t BDirectory::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return Fail(B_BAD_VALUE);
  BPath path;
  status_t status = entry->GetPath(&path);
  if (status != B_OK) return Fail(status);
  return Fail(SetTo(path.Path()));
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path) {
  // The entry is built before anything is unset, which matters when dir is this object itself.
  BEntry entry(dir, path);
  if (entry.InitCheck() != B_OK) {
    Unset();
    return Fail(entry.InitCheck());
  }
  return Fail(SetTo(&entry));
}

status_t BDirectory::GetEntry(BEntry* entry) const {
  if (entry == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  return entry->SetTo(NodePath().c_str());
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
  if (entry == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  for (;;) {
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is cleared on each pass because the calls below may have set it.
    errno = 0;
    struct dirent* d = readdir(fDir);
    if (d == nullptr) {
      entry->Unset();
      return errno != 0 ? b_status_from_errno(errno) : B_ENTRY_NOT_FOUND;
    }
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    std::string path = join_path(NodePath(), d->d_name);
    if (traverse && entry->SetTo(path.c_str(), true) == B_OK) return B_OK;
    // Not traversing, or a link that leads nowhere: the entry itself.
    if (entry->SetTo(path.c_str(), false) == B_OK) return B_OK;
    // The folder went away under us or the name is unusable: skip it, keep walking.
  }
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  BEntry entry;
  // Without traversal, the ref names a link itself and not its destination.
  status_t status = GetNextEntry(&entry, false);
  if (status != B_OK) return status;
  return entry.GetRef(ref);
}

status_t BDirectory::Rewind() {
  if (InitCheck() != B_OK) return InitCheck();
  rewinddir(fDir);
  return B_OK;
}

int32 BDirectory::CountEntries() {
  // An error status is returned in place of a count, so callers must check for it.
  if (InitCheck() != B_OK) return InitCheck();
  rewinddir(fDir);
  int32 count = 0;
  // Names are counted without building entries, so one that GetNextEntry() would skip still
  // counts.
  while (struct dirent* d = readdir(fDir)) {
    if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) ++count;
  }
  rewinddir(fDir);
  return count;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const {
  if (InitCheck() != B_OK || path == nullptr) return false;
  BEntry entry;
  if (path[0] == '/') {
    entry.SetTo(path);
  } else {
    entry.SetTo(this, path);
  }
  return Contains(&entry, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const {
  if (InitCheck() != B_OK || entry == nullptr || entry->InitCheck() != B_OK) return false;
  struct stat st;
  if (entry->GetStat(&st) != B_OK) return false;
  // Whatever is neither a folder nor a link, such as a socket or device, counts as a file.
  int32 flavor = S_ISDIR(st.st_mode) ? B_DIRECTORY_NODE : S_ISLNK(st.st_mode) ? B_SYMLINK_NODE : B_FILE_NODE;
  if ((flavor & nodeFlags) == 0) return false;
  BPath path;
  if (entry->GetPath(&path) != B_OK) return false;
  std::string p = path.Path();
  const std::string& self = NodePath();
  // The root already ends in a slash, so the test below would look for a second one and reject
  // "/etc".
  if (self == "/") return p != "/";
  // The slash check keeps siblings out: "/a/b" holds "/a/b/c/d" at any depth, but not "/a/bc",
  // whose character at index 4 is "c". The folder does not contain itself.
  return p.size() > self.size() && p.compare(0, self.size(), self) == 0 && p[self.size()] == '/';
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const {
  if (path == nullptr || entry == nullptr) return B_BAD_VALUE;
  status_t status = entry->SetTo(this, path, traverse);
  if (status != B_OK) return status;
  // A BEntry can name something that does not exist, so a successful SetTo() is not enough.
  if (!entry->Exists()) {
    entry->Unset();
    return B_ENTRY_NOT_FOUND;
  }
  return B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists) {
  if (path == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  std::string full = path[0] == '/' ? std::string(path) : join_path(NodePath(), path);
  // An existing file is emptied unless failIfExists is set. With a null file, the local object
  // opens the new file and closes it on return.
  uint32 mode = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE;
  if (failIfExists) mode |= B_FAIL_IF_EXISTS;
  BFile local;
  BFile* target = file != nullptr ? file : &local;
  return target->SetTo(full.c_str(), mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir) {
  if (path == nullptr) return B_BAD_VALUE;
  if (InitCheck() != B_OK) return InitCheck();
  std::string full = path[0] == '/' ? std::string(path) : join_path(NodePath(), path);
  // Makes one level only, with 0777 less the umask. Unlike create_directory(), it fails when the
  // folder exists already.
  if (mkdir(full.c_str(), 0777) != 0) return b_status_from_errno(errno);
  return dir != nullptr ? dir->SetTo(full.c_str()) : B_OK;
}

status_t create_directory(const char* path, mode_t mode) {
  std::string full;
  status_t status = absolute_path(path, &full);
  if (status != B_OK) return status;
  // Create each component in turn; an existing folder on the way is fine.
  size_t pos = 1;
  // For "/a/b/c" the parts are "/a", "/a/b" and "/a/b/c"; starting the search at 1 skips the
  // leading slash, which would give an empty part. The mode applies to new parents too, so it must
  // let the owner create inside them.
  for (;;) {
    size_t slash = full.find('/', pos);
    std::string part = full.substr(0, slash);
    // Trying mkdir() first means a folder made by another process meanwhile just shows up as
    // EEXIST. stat() follows links, so a link to a folder passes. Folders made before a failure
    // stay.
    if (mkdir(part.c_str(), mode) != 0) {
      int err = errno;
      struct stat st;
      if (err != EEXIST) return b_status_from_errno(err);
      if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
    }
    if (slash == std::string::npos) return B_OK;
    pos = slash + 1;
  }
}
