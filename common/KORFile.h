// A file read and written line by line: the project files go through it.
#pragma once

#include <File.h>

class TKORFile : public BFile {
 public:
  using BFile::BFile;

  // At or past the end of the file.
  virtual bool Eof() const;
  // One line without its LF (and without a CR before it); see korval::read_text_line.
  virtual int32 ReadLine(char* buffer, int32 size);
  // The next line that is neither empty nor begins with "//"; 0 at the end.
  virtual int32 ReadValidLine(char* buffer, int32 size);
  // The text and one LF; the sum of both write results.
  virtual ssize_t WriteLine(const char* text);
};
