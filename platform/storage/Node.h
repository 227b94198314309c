// A node (file, folder) that is open, and its attributes. A node is reached through links.
//
// Attributes are extended attributes in the "user." namespace: attribute "x" is "user.x".
// So that GetAttrInfo can report a type, a value written with a type is stored as an 8-byte
// header, the bytes 00 'K' 'A' '1' and the type code as a little-endian uint32, followed by
// the data. Two kinds are stored plain, as other desktop tools expect them: B_RAW_TYPE data
// (unless it happens to start with that header), and "mime_type" written as B_MIME_TYPE or
// B_STRING_TYPE (without a trailing NUL, the freedesktop convention). A value without the
// header reads as B_RAW_TYPE, except "mime_type", which reads as B_MIME_TYPE.
//
// On a file system without extended attributes every attribute call returns
// B_UNSUPPORTED_ATTRIBUTES and changes nothing.
#pragma once

#include "StorageDefs.h"

#include <EntryRef.h>

#include <string>
#include <sys/stat.h>
#include <vector>

class BDirectory;
class BEntry;

struct attr_info {
  uint32 type = 0;
  off_t size = 0;  // bytes of data, without the type header
};

class BNode {
 public:
  BNode() = default;
  explicit BNode(const char* path);
  explicit BNode(const entry_ref* ref);
  explicit BNode(const BEntry* entry);
  BNode(const BDirectory* dir, const char* path);
  virtual ~BNode();
  BNode(const BNode&) = delete;
  BNode& operator=(const BNode&) = delete;

  status_t SetTo(const char* path);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const BDirectory* dir, const char* path);
  virtual void Unset();
  status_t InitCheck() const { return fStatus; }

  status_t GetStat(struct stat* st) const;
  status_t GetNodeRef(node_ref* ref) const;

  // Bytes read (0 past the end), or an error; B_ENTRY_NOT_FOUND for a missing attribute.
  // The type is not checked: callers that care ask GetAttrInfo.
  ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer, size_t size) const;
  // Offset 0 replaces the value; a larger offset writes into the existing value (zero-filled
  // up to it) and keeps its other bytes. Returns size, or an error.
  ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer, size_t size);
  status_t RemoveAttr(const char* name);
  status_t GetAttrInfo(const char* name, attr_info* info) const;
  // Names one after another (buffer of B_ATTR_NAME_LENGTH); B_ENTRY_NOT_FOUND after the last.
  status_t GetNextAttrName(char* buffer);
  status_t RewindAttrs();

 protected:
  // Takes over an open descriptor (BFile, BDirectory); path is absolute.
  status_t Adopt(int fd, std::string path);
  int FD() const { return fFd; }
  // Records why a SetTo failed, for InitCheck.
  status_t Fail(status_t status) { return fStatus = status; }
  const std::string& NodePath() const { return fPath; }

 private:
  friend class BAtomicFile;

  int fFd = -1;
  bool fPathOnly = false;  // opened O_PATH: no read permission, attributes through /proc
  std::string fPath;
  status_t fStatus = B_NO_INIT;
  std::vector<std::string> fAttrNames;
  size_t fAttrIndex = 0;
  bool fAttrsListed = false;
};

namespace kalvo::storage {

// Splits a stored value into its type and the offset where its data start.
void decode_attr_value(const char* name, const char* stored, size_t size, type_code* type, size_t* offset);

// Raw access to the "user." attributes of an open descriptor (the value as stored).
status_t list_user_attrs(int fd, std::vector<std::string>* names);
status_t read_raw_attr(int fd, const char* name, std::vector<char>* value);
status_t write_raw_attr(int fd, const char* name, const void* data, size_t size);

}  // namespace kalvo::storage
