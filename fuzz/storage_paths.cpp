// Paths and attribute values come from outside (messages, drops, other tools' xattrs).
// First byte picks the reader; the rest is its input.
#include <Node.h>
#include <Path.h>
#include <StoragePrivate.h>

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;
  switch (data[0] % 3) {
    case 0: {
      std::string path(text, strnlen(text, length));
      std::string out;
      if (kalvo::storage::absolute_path(path.c_str(), &out) == B_OK) {
        // Folded paths are absolute, have no empty, "." or ".." parts and no trailing slash.
        if (out.empty() || out[0] != '/') __builtin_trap();
        if (out.size() > 1 && out.back() == '/') __builtin_trap();
        if (out.find("//") != std::string::npos || out.find("/./") != std::string::npos ||
            out.find("/../") != std::string::npos)
          __builtin_trap();
      }
      break;
    }
    case 1: {
      std::string path(text, strnlen(text, length));
      BPath p(path.c_str());
      BPath parent;
      if (p.InitCheck() == B_OK) {
        (void)p.Leaf();
        (void)p.GetParent(&parent);
        (void)p.Append("x/../y");
      }
      break;
    }
    default: {
      type_code type = 0;
      size_t offset = 0;
      kalvo::storage::decode_attr_value(length % 2 ? "mime_type" : "x", text, length, &type, &offset);
      if (offset > length) __builtin_trap();
      break;
    }
  }
  return 0;
}
