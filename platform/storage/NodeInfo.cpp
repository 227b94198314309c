/*
 * Stores a node's file type as text in one attribute. SetTo binds a node, and SetType and GetType
 * go on only while fStatus is B_OK, which implies that fNode is set.
 */
#include "NodeInfo.h"

#include <cstring>

namespace {
constexpr const char* kTypeAttr = "mime_type";
}

status_t BNodeInfo::SetTo(BNode* node) {
  fNode = nullptr;
  if (node == nullptr) return fStatus = B_BAD_VALUE;
  if (node->InitCheck() != B_OK) return fStatus = node->InitCheck();
  fNode = node;
  return fStatus = B_OK;
}

status_t BNodeInfo::SetType(const char* type) {
  if (fStatus != B_OK) return fStatus;
  if (type == nullptr || *type == '\0') {
    // Removing a type that was not there counts as success.
    status_t status = fNode->RemoveAttr(kTypeAttr);
    return status == B_ENTRY_NOT_FOUND ? B_OK : status;
  }
  size_t length = strlen(type);
  // The text is stored without its NUL, so 255 bytes is the longest type that GetType can return
  // with one.
  if (length >= B_MIME_TYPE_LENGTH) return B_BAD_VALUE;
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(type[i]) < 0x20 || type[i] == 0x7F) return B_BAD_VALUE;
  ssize_t written = fNode->WriteAttr(kTypeAttr, B_MIME_TYPE, 0, type, length);
  return written < 0 ? status_t(written) : B_OK;
}

status_t BNodeInfo::GetType(char* type) const {
  if (type == nullptr) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  attr_info info;
  status_t status = fNode->GetAttrInfo(kTypeAttr, &info);
  if (status != B_OK) return status;
  if (info.size >= off_t(B_MIME_TYPE_LENGTH)) return B_BAD_DATA;
  char buffer[B_MIME_TYPE_LENGTH];
  ssize_t n = fNode->ReadAttr(kTypeAttr, B_MIME_TYPE, 0, buffer, sizeof buffer - 1);
  if (n < 0) return status_t(n);
  // A NUL written by a tool that stores one ends the text.
  buffer[n] = '\0';
  // Copied only after the read succeeds, so a failed call leaves type untouched.
  memcpy(type, buffer, size_t(n) + 1);
  return B_OK;
}
