// Byte-oriented text and path helpers. Nothing here decodes a character set.
//
// C-string functions: positions are 1-based, 0 means "not found". The caller supplies a
// destination large enough for the result; source and destination may be the same buffer
// for the trims and mid (the copy is an overlapping move).
#pragma once

#include <SupportDefs.h>

#include <string>

int32 trimleft(char* dst, const char* src);
int32 trimright(char* dst, const char* src);
int32 trim(char* dst, const char* src);
int32 mid(char* dst, const char* src, int32 start, int32 count);
int32 instr(const char* text, const char* pattern, int32 start);
int32 repstr(char* dst, const char* src, const char* pattern, const char* replacement, int32 start);
const char* reext(const char* path, const char* ext, char* dst);

// Path functions on strings. A dot counts as an extension dot only where stated.
std::string add_ext(const std::string& path, const std::string& ext);
std::string reext(const std::string& path, const std::string& ext);
std::string extract_file_body(const std::string& path);
std::string extract_file_ext(const std::string& path);
std::string extract_file_folder_path_kernel(const std::string& path, int32 extra);
std::string extract_file_name(const std::string& path);
// Strips spaces and tabs only (the C-string trims strip all ASCII white space).
std::string trim(const std::string& text);

namespace korval {

// The label of a menu item or button with its accelerator letter: the first "a" of format
// stands for the key ("a) " + 'N' + "New" gives "N) New"); a format without "a" shows no key.
std::string merge_accelerator_key(const std::string& format, const std::string& key,
                                  const std::string& label);

// 1: CR LF line ends, 2: CR line ends, 0: LF line ends or none.
int32 detect_cr_type(const char* text);

enum : int32 {
  CHARSET_OTHER_MULTIBYTE = 11,
  CHARSET_ESCAPE_SEQUENCES = 13,
  CHARSET_UTF8 = 15,
};
int32 detect_charset(const char* text);

// False for UTF-8 continuation bytes (0x80–0xBF).
bool is_char_begin_byte(char c);

}  // namespace korval
