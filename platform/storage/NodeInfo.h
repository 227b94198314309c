// The file type of a node, kept in the attribute "user.mime_type" as plain text (the
// freedesktop convention, so file managers and other desktop tools read and set it too).
#pragma once

#include "Node.h"

constexpr size_t B_MIME_TYPE_LENGTH = 256;  // including the terminating NUL

class BNodeInfo {
 public:
  BNodeInfo() = default;
  explicit BNodeInfo(BNode* node) { SetTo(node); }

  // The node stays the caller's and must outlive this object.
  status_t SetTo(BNode* node);
  status_t InitCheck() const { return fStatus; }

  // A null or empty type removes the file type. B_BAD_VALUE for a type that is too long or
  // holds control characters.
  status_t SetType(const char* type);
  // type must hold B_MIME_TYPE_LENGTH bytes; B_ENTRY_NOT_FOUND when the node has no type.
  status_t GetType(char* type) const;

 private:
  BNode* fNode = nullptr;
  status_t fStatus = B_NO_INIT;
};
