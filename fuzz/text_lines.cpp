// Any bytes through both line readers, with a buffer that is exactly as large as allowed.
#include <LineReader.h>

#include <DataIO.h>

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int32 bufferSize = int32(data[0] % 64) + 2;  // size 1 holds no text, so no progress
  ++data;
  --size;
  auto buffer = std::make_unique<char[]>(size_t(bufferSize));
  for (auto reader : {korval::read_text_line, korval::read_valid_text_line, korval::read_ini_line}) {
    BMemoryIO io(data, size);
    off_t last = -1;
    while (!korval::at_end(io)) {
      int32 n = reader(io, buffer.get(), bufferSize);
      if (std::strlen(buffer.get()) >= size_t(bufferSize)) __builtin_trap();
      if (io.Position() == last) __builtin_trap();  // every call must make progress
      last = io.Position();
      if (n == 0 && reader == korval::read_ini_line) __builtin_trap();
    }
  }
  return 0;
}
