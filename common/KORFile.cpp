/*
 * Gives a file line-wise reading and writing; the readers work on the file's own position, so they
 * mix freely with plain Read and Seek.
 */
#include "KORFile.h"

#include "LineReader.h"

#include <cstring>

bool TKORFile::Eof() const { return korval::at_end(*this); }

int32 TKORFile::ReadLine(char* buffer, int32 size) {
  return korval::read_text_line(*this, buffer, size);
}

int32 TKORFile::ReadValidLine(char* buffer, int32 size) {
  return korval::read_valid_text_line(*this, buffer, size);
}

ssize_t TKORFile::WriteLine(const char* text) {
  size_t length = std::strlen(text);
  ssize_t written = length > 0 ? Write(text, length) : 0;
  return written + Write("\n", 1);
}
