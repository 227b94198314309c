/*
 * Holds one open descriptor and reads, writes, lists and removes the extended attributes of the
 * node behind it. Valid input to a SetTo overload leads to the one that opens a path, and Adopt
 * takes the descriptor and sets fStatus to B_OK. Reading and writing pass through read_raw_attr
 * and write_raw_attr, which handle the bytes as stored. stored_plain and decode_attr_value decide
 * whether those bytes carry a type header, so the two must agree. GetNextAttrName walks a cached
 * list that writing or removing an attribute marks as stale.
 */
#include "Node.h"

#include "Directory.h"
#include "Entry.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kalvo::storage;

namespace {

// The first byte is zero, so this is compared with memcmp; string functions would stop at once.
constexpr char kMagic[4] = {'\0', 'K', 'A', '1'};
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxValue = 65536;  // the kernel's limit for one value

// An O_PATH descriptor cannot carry xattr calls itself; its /proc link can.
std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool is_path_fd(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_PATH) != 0;
}

status_t attr_status(int err) {
  if (err == ENOTSUP) return B_UNSUPPORTED_ATTRIBUTES;
  if (err == E2BIG || err == ERANGE) return B_BAD_VALUE;
  return b_status_from_errno(err);
}

bool valid_name(const char* name) {
  return name != nullptr && *name != '\0' && strlen(name) < B_ATTR_NAME_LENGTH;
}

std::string xattr_name(const char* name) { return std::string("user.") + name; }

bool stored_plain(const char* name, type_code type, const void* data, size_t size) {
  if (strcmp(name, "mime_type") == 0 && (type == B_MIME_TYPE || type == B_STRING_TYPE)) return true;
  if (type != B_RAW_TYPE) return false;
  // Raw data shorter than 8 bytes cannot be taken for a header, since decode_attr_value asks for 8
  // as well. Longer raw data that begins with the magic gets a real header in front: 10 such bytes
  // are stored as 18, and decoding strips just the added 8.
  return size < kHeaderSize || memcmp(data, kMagic, sizeof kMagic) != 0;
}

}  // namespace

namespace kalvo::storage {

void decode_attr_value(const char* name, const char* stored, size_t size, type_code* type, size_t* offset) {
  if (size >= kHeaderSize && memcmp(stored, kMagic, sizeof kMagic) == 0) {
    // Unsigned bytes are needed, because a plain char of 0x80 or more could be sign-extended and
    // spoil the higher bits. The bytes 04 03 02 01 give 0x01020304.
    const auto* b = reinterpret_cast<const uint8*>(stored) + 4;
    *type = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
    *offset = kHeaderSize;
    return;
  }
  *type = strcmp(name, "mime_type") == 0 ? B_MIME_TYPE : B_RAW_TYPE;
  *offset = 0;
}

status_t list_user_attrs(int fd, std::vector<std::string>* names) {
  std::string proc = is_path_fd(fd) ? proc_path(fd) : std::string();
  // The first call asks for the size and the second fetches the names. If the list outgrows the
  // buffer four times in a row, the result is B_BUSY.
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = proc.empty() ? flistxattr(fd, nullptr, 0) : listxattr(proc.c_str(), nullptr, 0);
    if (size < 0) return attr_status(errno);
    std::vector<char> list(size_t(size) + 1);
    ssize_t got = proc.empty() ? flistxattr(fd, list.data(), size_t(size))
                               : listxattr(proc.c_str(), list.data(), size_t(size));
    if (got < 0 && errno == ERANGE) continue;  // grew between the two calls
    if (got < 0) return attr_status(errno);
    names->clear();
    // The list holds names with a NUL after each, and other namespaces may be among them. For
    // user.a, NUL, user.bc, NUL, the first pass has len 6, keeps a and moves i to 7, where the
    // next name starts. Names too long for the buffer of GetNextAttrName are left out.
    for (size_t i = 0; i < size_t(got);) {
      const char* entry = list.data() + i;
      size_t len = strnlen(entry, size_t(got) - i);
      if (len > 5 && strncmp(entry, "user.", 5) == 0 && len - 5 < B_ATTR_NAME_LENGTH)
        names->emplace_back(entry + 5, len - 5);
      i += len + 1;
    }
    return B_OK;
  }
  return B_BUSY;
}

status_t read_raw_attr(int fd, const char* name, std::vector<char>* value) {
  std::string full = xattr_name(name);
  std::string proc = is_path_fd(fd) ? proc_path(fd) : std::string();
  // A buffer of the largest size lets one call do, with no size query that could be outdated by
  // the time of the read.
  value->resize(kMaxValue);
  ssize_t got = proc.empty() ? fgetxattr(fd, full.c_str(), value->data(), value->size())
                             : getxattr(proc.c_str(), full.c_str(), value->data(), value->size());
  if (got < 0) {
    value->clear();
    return attr_status(errno);
  }
  value->resize(size_t(got));
  return B_OK;
}

status_t write_raw_attr(int fd, const char* name, const void* data, size_t size) {
  std::string full = xattr_name(name);
  int rc = is_path_fd(fd) ? setxattr(proc_path(fd).c_str(), full.c_str(), data, size, 0)
                          : fsetxattr(fd, full.c_str(), data, size, 0);
  return rc == 0 ? B_OK : attr_status(errno);
}

}  // namespace kalvo::storage

BNode::BNode(const char* path) { SetTo(path); }
BNode::BNode(const entry_ref* ref) { SetTo(ref); }
BNode::BNode(const BEntry* entry) { SetTo(entry); }
BNode::BNode(const BDirectory* dir, const char* path) { SetTo(dir, path); }

BNode::~BNode() { BNode::Unset(); }

void BNode::Unset() {
  if (fFd >= 0) close(fFd);
  fFd = -1;
  fPathOnly = false;
  fPath.clear();
  fStatus = B_NO_INIT;
  fAttrNames.clear();
  fAttrIndex = 0;
  fAttrsListed = false;
}

status_t BNode::Adopt(int fd, std::string path) {
  // Not the virtual Unset: a subclass adopting its own new descriptor keeps its state.
  BNode::Unset();
  fFd = fd;
  fPath = std::move(path);
  fPathOnly = is_path_fd(fd);
  return fStatus = B_OK;
}

status_t BNode::SetTo(const char* path) {
  Unset();
  std::string full;
  status_t status = absolute_path(path, &full);
  if (status != B_OK) return fStatus = status;
  // Non-blocking so that a FIFO does not hang the caller.
  int fd = open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // O_PATH needs no permission on the file itself, so its status, and the attribute route through
  // /proc, can still be tried when reading is denied.
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = open(full.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return fStatus = b_status_from_errno(errno);
  return Adopt(fd, std::move(full));
}

status_t BNode::SetTo(const entry_ref* ref) {
  Unset();
  if (ref == nullptr || !ref->IsSet()) return fStatus = B_BAD_VALUE;
  return SetTo(ref->Path().c_str());
}

status_t BNode::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return fStatus = B_BAD_VALUE;
  entry_ref ref;
  status_t status = entry->GetRef(&ref);
  if (status != B_OK) return fStatus = status;
  return SetTo(&ref);
}

status_t BNode::SetTo(const BDirectory* dir, const char* path) {
  Unset();
  BEntry entry(dir, path);
  if (entry.InitCheck() != B_OK) return fStatus = entry.InitCheck();
  return SetTo(&entry);
}

status_t BNode::GetStat(struct stat* st) const {
  if (st == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  return fstat(fFd, st) == 0 ? B_OK : b_status_from_errno(errno);
}

status_t BNode::GetNodeRef(node_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status != B_OK) return status;
  ref->device = st.st_dev;
  ref->node = st.st_ino;
  // This is the path the node was opened by. It is not refreshed if the file is renamed, while
  // device and node come from the descriptor.
  ref->path = fPath;
  return B_OK;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t size) const {
  if (fStatus != B_OK) return fStatus;
  if (!valid_name(name) || offset < 0 || (buffer == nullptr && size > 0)) return B_BAD_VALUE;
  std::vector<char> stored;
  status_t status = read_raw_attr(fFd, name, &stored);
  if (status != B_OK) return status;
  type_code type;
  size_t start;
  decode_attr_value(name, stored.data(), stored.size(), &type, &start);
  size_t length = stored.size() - start;
  // Must come before the subtraction below, which is unsigned and would wrap. With 13 stored bytes
  // including a header, start is 8 and length 5; offset 3 and size 10 then copy 2 bytes from
  // stored byte 11.
  if (uint64(offset) >= length) return 0;
  size_t n = std::min(size, length - size_t(offset));
  if (n > 0) memcpy(buffer, stored.data() + start + size_t(offset), n);
  return ssize_t(n);
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer, size_t size) {
  if (fStatus != B_OK) return fStatus;
  if (!valid_name(name) || offset < 0 || (buffer == nullptr && size > 0)) return B_BAD_VALUE;
  if (uint64(offset) + size > kMaxValue) return B_BAD_VALUE;

  std::vector<char> data;
  if (offset > 0) {
    std::vector<char> stored;
    status_t status = read_raw_attr(fFd, name, &stored);
    // A missing attribute counts as empty: 2 bytes written at offset 4 then make 6 bytes of data,
    // the first four zero.
    if (status != B_OK && status != B_ENTRY_NOT_FOUND) return status;
    if (status == B_OK) {
      // The old type is dropped; the whole value is stored again under the type given in this
      // call.
      type_code oldType;
      size_t start;
      decode_attr_value(name, stored.data(), stored.size(), &oldType, &start);
      data.assign(stored.begin() + ptrdiff_t(start), stored.end());
    }
  }
  // Resizes only to grow, so bytes after the written range survive: hello with EY written at
  // offset 1 becomes hEYlo.
  if (data.size() < size_t(offset) + size) data.resize(size_t(offset) + size);
  if (size > 0) memcpy(data.data() + offset, buffer, size);

  std::vector<char> value;
  if (stored_plain(name, type, data.data(), data.size())) {
    size_t length = data.size();
    // Text loses its trailing NULs, while raw data is kept exactly. text/plain with its NUL is 11
    // bytes, of which 10 are stored, yet the call returns 11.
    if (type != B_RAW_TYPE)
      while (length > 0 && data[length - 1] == '\0') --length;
    value.assign(data.begin(), data.begin() + ptrdiff_t(length));
  } else {
    value.resize(kHeaderSize + data.size());
    memcpy(value.data(), kMagic, sizeof kMagic);
    for (int i = 0; i < 4; ++i) value[4 + size_t(i)] = char((type >> (8 * i)) & 0xFF);
    if (!data.empty()) memcpy(value.data() + kHeaderSize, data.data(), data.size());
  }
  // The earlier check counted the data alone. 65530 bytes pass it, but with the header they come
  // to 65538 and are refused here.
  if (value.size() > kMaxValue) return B_BAD_VALUE;
  status_t status = write_raw_attr(fFd, name, value.data(), value.size());
  if (status != B_OK) return status;
  fAttrsListed = false;
  return ssize_t(size);
}

status_t BNode::RemoveAttr(const char* name) {
  if (fStatus != B_OK) return fStatus;
  if (!valid_name(name)) return B_BAD_VALUE;
  std::string full = xattr_name(name);
  int rc = fPathOnly ? removexattr(proc_path(fFd).c_str(), full.c_str())
                     : fremovexattr(fFd, full.c_str());
  if (rc != 0) return attr_status(errno);
  fAttrsListed = false;
  return B_OK;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const {
  if (fStatus != B_OK) return fStatus;
  if (!valid_name(name) || info == nullptr) return B_BAD_VALUE;
  std::vector<char> stored;
  status_t status = read_raw_attr(fFd, name, &stored);
  if (status != B_OK) return status;
  size_t start;
  type_code type;
  decode_attr_value(name, stored.data(), stored.size(), &type, &start);
  info->type = type;
  info->size = off_t(stored.size() - start);
  return B_OK;
}

status_t BNode::GetNextAttrName(char* buffer) {
  if (fStatus != B_OK) return fStatus;
  if (buffer == nullptr) return B_BAD_VALUE;
  if (!fAttrsListed) {
    // A fresh listing after a change; keep the place by count.
    status_t status = list_user_attrs(fFd, &fAttrNames);
    if (status != B_OK) return status;
    fAttrsListed = true;
  }
  if (fAttrIndex >= fAttrNames.size()) return B_ENTRY_NOT_FOUND;
  snprintf(buffer, B_ATTR_NAME_LENGTH, "%s", fAttrNames[fAttrIndex++].c_str());
  return B_OK;
}

status_t BNode::RewindAttrs() {
  if (fStatus != B_OK) return fStatus;
  fAttrIndex = 0;
  // Dropping the cached list as well lets the next GetNextAttrName see changes made by other
  // programs.
  fAttrsListed = false;
  return B_OK;
}
