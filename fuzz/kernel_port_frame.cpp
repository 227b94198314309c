// Feeds arbitrary bytes to the port reader's side of a socket: frames are read with the
// same limit the port listener uses and each payload is split as a port message.
#include <KernelPrivate.h>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;  // stays inside one socket buffer, so the write cannot block
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  if (size > 0 && send_all(sv[0], data, size, 1000000) != B_OK) {
    close(sv[0]);
    close(sv[1]);
    return 0;
  }
  close(sv[0]);
  std::vector<char> payload;
  while (read_frame(sv[1], &payload, kernel_private::kMaxPortPayload, 1000000) == B_OK) {
    int32 code = 0;
    const char* body = nullptr;
    size_t bodySize = 0;
    if (kernel_private::decode_port_payload(payload, &code, &body, &bodySize)) {
      // Touch every byte the decoder hands out so ASan checks the bounds.
      volatile char sink = 0;
      for (size_t i = 0; i < bodySize; ++i) sink = char(sink ^ body[i]);
      (void)sink;
    }
  }
  close(sv[1]);
  return 0;
}
