// The two line readers the file formats rest on. Both are bounds-checked: they never write
// more than size bytes into buffer (text plus terminator), however long the line is.
#pragma once

#include <DataIO.h>
#include <SupportDefs.h>

namespace korval {

// Project-file lines: at most size - 1 bytes of text; the LF is consumed but not counted, a
// trailing CR is cut from the text but counted. A line of exactly size - 1 bytes leaves its
// LF for the next call, which then reads an empty line. Returns 0 at the end of the stream.
int32 read_text_line(BPositionIO& io, char* buffer, int32 size);

// Skips empty lines and lines that begin with "//"; returns the count of the line kept, or 0
// at the end of the stream (the buffer may then still hold the last skipped line).
int32 read_valid_text_line(BPositionIO& io, char* buffer, int32 size);

// INI lines: consumes at most size - 1 bytes, LF and CR included, and returns how many (so 0
// only at the end of the stream, 1 for an empty line). CR is dropped only before a LF.
int32 read_ini_line(BPositionIO& io, char* buffer, int32 size);

// True when the read position is at or past the end (or the size cannot be known).
bool at_end(const BPositionIO& io);

}  // namespace korval
