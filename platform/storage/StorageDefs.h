// Limits, open modes and node references shared by the file classes.
#pragma once

#include <SupportDefs.h>

#include <climits>
#include <fcntl.h>
#include <string>

constexpr size_t B_PATH_NAME_LENGTH = PATH_MAX;   // including the terminating NUL
constexpr size_t B_FILE_NAME_LENGTH = NAME_MAX + 1;
constexpr size_t B_ATTR_NAME_LENGTH = 256;       // without the "user." prefix

// Open modes of BFile: one access mode, or-ed with any of the flags. They are the open(2)
// flags themselves, so a mode can be passed straight through.
enum : uint32 {
  B_READ_ONLY = O_RDONLY,
  B_WRITE_ONLY = O_WRONLY,
  B_READ_WRITE = O_RDWR,
  B_ACCESS_MODE_MASK = O_ACCMODE,

  B_FAIL_IF_EXISTS = O_EXCL,
  B_CREATE_FILE = O_CREAT,
  B_ERASE_FILE = O_TRUNC,
  B_OPEN_AT_END = O_APPEND,
};

// Kinds of node for BDirectory::Contains.
enum node_flavor : int32 {
  B_FILE_NODE = 0x01,
  B_SYMLINK_NODE = 0x02,
  B_DIRECTORY_NODE = 0x04,
  B_ANY_NODE = 0x07,
};

// A file system node: device and inode. Linux cannot watch or open a node by its number, so
// a node_ref also keeps the absolute path through which it was obtained; the node monitor
// watches that path and checks that it still leads to this node. Two node_refs are equal
// when device and node are, whatever their paths.
struct node_ref {
  dev_t device = dev_t(-1);
  ino_t node = ino_t(-1);
  std::string path;

  bool operator==(const node_ref& o) const { return device == o.device && node == o.node; }
  bool operator!=(const node_ref& o) const { return !(*this == o); }
};
