/*
 * Trims, cuts and searches strings, takes file paths apart, and guesses the line ends and
 * character set of a text. Functions with a dst write into a buffer the caller must make large
 * enough, while the std::string forms return new text. Character positions count from 1, with 0
 * for not found. The path functions work on the text alone and do not look at the disk.
 */
#include "TextUtils.h"

#include <cstring>

namespace {

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns the index of the last '/' or npos.
size_t last_slash(const std::string& path) { return path.rfind('/'); }

// The last dot if it lies in the file name (after the last '/'), else npos.
size_t ext_dot(const std::string& path) {
  // In "/a.b/c" the last dot lies before the last slash, so the name has no extension.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return dot;
  size_t slash = last_slash(path);
  if (slash != std::string::npos && dot < slash) return std::string::npos;
  return dot;
}

}  // namespace

int32 trimleft(char* dst, const char* src) {
  while (*src != '\0' && is_white(*src)) ++src;
  size_t len = std::strlen(src);
  // memmove, because dst may be src itself and the text then slides left over its own start; len +
  // 1 takes the terminator along.
  std::memmove(dst, src, len + 1);
  return int32(len);
}

int32 trimright(char* dst, const char* src) {
  size_t len = std::strlen(src);
  while (len > 0 && is_white(src[len - 1])) --len;
  std::memmove(dst, src, len);
  dst[len] = '\0';
  return int32(len);
}

int32 trim(char* dst, const char* src) {
  size_t len = size_t(trimleft(dst, src));
  while (len > 0 && is_white(dst[len - 1])) --len;
  dst[len] = '\0';
  return int32(len);
}

int32 mid(char* dst, const char* src, int32 start, int32 count) {
  size_t len = std::strlen(src);
  // Positions below 1 count as 1, and a count of 0 or less takes the rest: "abcdef" with start 3
  // and count 2 gives "cd", with count 0 "cdef".
  size_t from = start < 1 ? 0 : size_t(start - 1);
  if (from >= len) {
    dst[0] = '\0';
    return 0;
  }
  size_t n = len - from;
  if (count > 0 && size_t(count) < n) n = size_t(count);
  std::memmove(dst, src + from, n);
  dst[n] = '\0';
  return int32(n);
}

int32 instr(const char* text, const char* pattern, int32 start) {
  size_t len = std::strlen(text);
  size_t from = start < 1 ? 0 : size_t(start - 1);
  // from may equal len: the search then begins at the terminator, where only an empty pattern
  // matches.
  if (from > len) return 0;
  const char* hit = std::strstr(text + from, pattern);
  return hit == nullptr ? 0 : int32(hit - text + 1);
}

int32 repstr(char* dst, const char* src, const char* pattern, const char* replacement,
             int32 start) {
  int32 pos = instr(src, pattern, start);
  // Without a match dst is not written at all, so a caller with separate buffers must test the
  // result.
  if (pos == 0) return 0;
  size_t at = size_t(pos - 1);
  size_t plen = std::strlen(pattern);
  size_t rlen = std::strlen(replacement);
  size_t tail = std::strlen(src + at + plen);
  // Built in a temporary so dst may alias src.
  std::string out(src, at);
  out.append(replacement, rlen);
  out.append(src + at + plen, tail);
  std::memcpy(dst, out.c_str(), out.size() + 1);
  // The length of the pattern, not of the new text. "abcabc" with "b" to "XY" from 3 finds
  // position 5, writes "abcaXYc" and returns 1; the earlier "b" stays.
  return int32(plen);
}

const char* reext(const char* path, const char* ext, char* dst) {
  std::string p(path);
  size_t dot = p.rfind('.');
  std::string out = dot == std::string::npos ? p + "." + ext : p.substr(0, dot + 1) + ext;
  std::memcpy(dst, out.c_str(), out.size() + 1);
  return dst;
}

std::string add_ext(const std::string& path, const std::string& ext) {
  if (ext_dot(path) != std::string::npos) return path;
  return path + "." + ext;
}

std::string reext(const std::string& path, const std::string& ext) {
  size_t dot = ext_dot(path);
  if (dot == std::string::npos) return path + "." + ext;
  return path.substr(0, dot + 1) + ext;
}

std::string extract_file_body(const std::string& path) {
  size_t slash = last_slash(path);
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = ext_dot(path);
  if (dot == std::string::npos || dot < from) return path.substr(from);
  // Only the last extension goes: "/a/b.c.d" has from 3 and dot 6, which gives "b.c".
  return path.substr(from, dot - from);
}

std::string extract_file_ext(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string extract_file_folder_path_kernel(const std::string& path, int32 extra) {
  size_t slash = last_slash(path);
  if (slash == std::string::npos) return {};
  // extra shifts the cut from the last slash: in "/a/b" the slash is at 2, so 0 gives "/a" and 1
  // gives "/a/". The sum is signed because extra may be negative.
  int64 n = int64(slash) + extra;
  if (n <= 0) return {};
  return path.substr(0, size_t(n));
}

std::string extract_file_name(const std::string& path) {
  size_t slash = last_slash(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trim(const std::string& text) {
  // Strips spaces and tabs only; line ends stay, unlike in the char form.
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

namespace korval {

std::string merge_accelerator_key(const std::string& format, const std::string& key,
                                  const std::string& label) {
  // The first "a" in format stands for the key: "(a) " with "S" and "Save" gives "(S) Save".
  // Without one the format is dropped.
  size_t a = format.find('a');
  if (a == std::string::npos) return label;
  std::string out = format;
  out.replace(a, 1, key);
  return out + label;
}

int32 detect_cr_type(const char* text) {
  size_t cr = 0;
  size_t lf = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r') ++cr;
    else if (*p == '\n') ++lf;
  }
  // Only the totals are compared, not the order. Equal counts mean CR LF, more CR than LF means
  // CR, and the rest, a text without line ends included, gives 0.
  if (cr > 0 && cr == lf) return 1;
  if (cr > lf) return 2;
  return 0;
}

int32 detect_charset(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t escapes = 0;
  size_t errors = 0;
  while (*p != 0) {
    unsigned char c = *p;
    if (c < 0x80) {
      if (c == 27) ++escapes;
      ++p;
      continue;
    }
    if (c < 0xC0) {
      ++errors;
      ++p;
      continue;
    }
    int length = 0;
    // The leading one bits of the first byte give the length of the sequence: 0xE3 is 1110 0011,
    // so 3.
    for (unsigned char bits = c; (bits & 0x80) != 0; bits = static_cast<unsigned char>(bits << 1))
      ++length;
    ++p;
    for (int i = 1; i < length; ++i) {
      if (*p == 0) {
        // The terminator is not stepped over, so the outer loop ends here too. 0xE3 0x81 at the
        // end of the text counts one error.
        errors += size_t(length - i);  // cut short: the missing bytes are errors
        break;
      }
      if ((*p & 0xC0) != 0x80) ++errors;
      ++p;
    }
  }
  // A single escape byte decides, however many UTF-8 errors were counted.
  if (escapes > 0) return CHARSET_ESCAPE_SEQUENCES;
  return errors == 0 ? CHARSET_UTF8 : CHARSET_OTHER_MULTIBYTE;
}

bool is_char_begin_byte(char c) {
  // UTF-8 continuation bytes are 0x80 to 0xBF. Where char is signed they would be negative and
  // pass as below 0x80 without this cast.
  auto b = static_cast<unsigned char>(c);
  return b < 0x80 || b > 0xBF;
}

}  // namespace korval
