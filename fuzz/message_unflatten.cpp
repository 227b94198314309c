// Unflatten must reject or accept any bytes without a fault; what it accepts must flatten
// into a message that reads back the same.
#include <Message.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BMessage message;
  if (message.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK) return 0;
  ssize_t flatSize = message.FlattenedSize();
  std::vector<char> bytes(static_cast<size_t>(flatSize));
  if (message.Flatten(bytes.data(), flatSize) != B_OK) std::abort();
  BMessage again;
  if (again.Unflatten(bytes.data(), bytes.size()) != B_OK) std::abort();
  if (again.FlattenedSize() != flatSize || again.what != message.what ||
      again.CountNames(B_ANY_TYPE) != message.CountNames(B_ANY_TYPE))
    std::abort();
  // Walk every value, as a reader of the message would.
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  for (int32 i = 0; again.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
    for (int32 k = 0; k < count; k++) {
      const void* value = nullptr;
      ssize_t valueSize = 0;
      if (again.FindData(name, type, k, &value, &valueSize) != B_OK) std::abort();
      BMessage nested;
      if (type == B_MESSAGE_TYPE && again.FindMessage(name, k, &nested) != B_OK) std::abort();
    }
  }
  return 0;
}
