/*
 * Splits a seekable stream into lines without keeping a buffer between calls. The two basic
 * readers fetch a block with ReadAt, look for the LF in it and then seek to just behind what they
 * used. The stream position is the only state, so bytes fetched beyond the LF are simply fetched
 * again.
 */
#include "LineReader.h"

#include <cstdio>
#include <cstring>

namespace korval {

namespace {

// Reads up to count bytes at the current position without moving it; short only at the end.
ssize_t peek(BPositionIO& io, off_t pos, char* buffer, size_t count) {
  size_t done = 0;
  // ReadAt may deliver less than asked, so it is repeated until count is reached or the end or an
  // error stops it.
  while (done < count) {
    ssize_t n = io.ReadAt(pos + off_t(done), buffer + done, count - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

}  // namespace

bool at_end(const BPositionIO& io) {
  off_t size = 0;
  if (io.GetSize(&size) != B_OK) return true;
  return io.Position() >= size;
}

int32 read_text_line(BPositionIO& io, char* buffer, int32 size) {
  if (size <= 0) return 0;
  buffer[0] = '\0';
  if (at_end(io)) return 0;
  off_t pos = io.Position();
  ssize_t n = peek(io, pos, buffer, size_t(size - 1));
  const void* lf = std::memchr(buffer, '\n', size_t(n));
  size_t text = lf != nullptr ? size_t(static_cast<const char*>(lf) - buffer) : size_t(n);
  size_t consumed = lf != nullptr ? text + 1 : text;
  // For "ab\r\ncd" and size 10 the LF is at 3: the position moves by 4, the buffer holds "ab" and
  // 3 is returned.
  io.Seek(pos + off_t(consumed), SEEK_SET);
  buffer[text] = '\0';
  if (text > 0 && buffer[text - 1] == '\r') buffer[text - 1] = '\0';
  return int32(text);
}

int32 read_valid_text_line(BPositionIO& io, char* buffer, int32 size) {
  while (!at_end(io)) {
    int32 n = read_text_line(io, buffer, size);
    if (buffer[0] != '\0' && !(buffer[0] == '/' && buffer[1] == '/')) return n;
  }
  return 0;
}

int32 read_ini_line(BPositionIO& io, char* buffer, int32 size) {
  if (size <= 0) return 0;
  off_t pos = io.Position();
  ssize_t n = peek(io, pos, buffer, size_t(size - 1));
  const void* lf = std::memchr(buffer, '\n', size_t(n));
  size_t consumed = size_t(n);
  if (lf != nullptr) {
    size_t at = size_t(static_cast<const char*>(lf) - buffer);
    consumed = at + 1;
    buffer[at] = '\0';
    if (at > 0 && buffer[at - 1] == '\r') buffer[at - 1] = '\0';
  } else {
    buffer[consumed] = '\0';
  }
  io.Seek(pos + off_t(consumed), SEEK_SET);
  return int32(consumed);
}

}  // namespace korval
