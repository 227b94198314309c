// Frames another process writes to an application port: the envelope and its reply address.
#include <AppKitPrivate.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvo_app::Envelope envelope;
  if (kalvo_app::decode_envelope(reinterpret_cast<const char*>(data), size, &envelope) == B_OK) {
    // What decodes must encode again.
    std::vector<char> again;
    if (kalvo_app::encode_envelope(envelope, &again) != B_OK) __builtin_trap();
  }
  kalvo_app::Address address;
  kalvo_app::decode_address(std::string(reinterpret_cast<const char*>(data), size), &address);
  return 0;
}
