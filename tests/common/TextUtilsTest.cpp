/*
 * Checks the text helpers with tables of inputs and expected results. The C-string functions write
 * to a buffer of the caller and mostly return a length or a position, while the std::string
 * versions return a new string. Functions of the same name can follow different rules in the two
 * forms, as trim and reext do here. The korval functions at the end cover menu labels, line ends
 * and character encodings.
 */
#include <TextUtils.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One source text with the result expected from trim, trimleft and trimright in turn.
struct TrimCase {
  const char* src;
  const char* both;
  const char* left;
  const char* right;
};

TEST(CStringTrim, StripsAsciiWhiteSpaceOnly) {
  const TrimCase cases[] = {
      {"  a b \t", "a b", "a b \t", "  a b"},
      {" \t\r\n\v\f", "", "", ""},
      {"", "", "", ""},
      {"x", "x", "x", "x"},
      // Bytes of 0x80 and above are never white space.
      {"\xA0z\xA0", "\xA0z\xA0", "\xA0z\xA0", "\xA0z\xA0"},
  };
  for (const auto& c : cases) {
    char buf[32];
    EXPECT_EQ(trim(buf, c.src), int32(std::strlen(c.both))) << c.src;
    EXPECT_STREQ(buf, c.both);
    EXPECT_EQ(trimleft(buf, c.src), int32(std::strlen(c.left)));
    EXPECT_STREQ(buf, c.left);
    EXPECT_EQ(trimright(buf, c.src), int32(std::strlen(c.right)));
    EXPECT_STREQ(buf, c.right);
  }
}

// Source and destination may be the same buffer, although the text then moves towards the front
// over itself.
TEST(CStringTrim, WorksInPlace) {
  char buf[] = "  in place  ";
  EXPECT_EQ(trim(buf, buf), 8);
  EXPECT_STREQ(buf, "in place");
}

// A count of 0 means the rest of the text: from 5 in "abcdef" that is "ef". A count past the end
// is cut, and a start past the end gives an empty string.
TEST(CStringMid, CopiesFromOneBasedStart) {
  struct Case {
    const char* src;
    int32 start, count;
    const char* want;
  } cases[] = {
      {"abcdef", 2, 3, "bcd"}, {"abcdef", 5, 0, "ef"}, {"abc", 2, 10, "bc"},
      {"abc", 4, 1, ""},       {"abc", 1, 3, "abc"},   {"", 1, 1, ""},
  };
  for (const auto& c : cases) {
    // Preset so that an empty result has to be written, not just left alone.
    char buf[16] = "garbage";
    EXPECT_EQ(mid(buf, c.src, c.start, c.count), int32(std::strlen(c.want)));
    EXPECT_STREQ(buf, c.want) << c.src << " " << c.start << " " << c.count;
  }
}

// Positions count from 1 at the start of the text, not at the start of the search: looking from 3
// in "a=b=c" finds 4. The result 0 means not found, also when the start is past the end.
TEST(CStringSearch, InstrAndRepstr) {
  EXPECT_EQ(instr("a=b", "=", 1), 2);
  EXPECT_EQ(instr("a=b", "=", 3), 0);
  EXPECT_EQ(instr("a=b=c", "=", 3), 4);
  EXPECT_EQ(instr("abc", "x", 1), 0);
  EXPECT_EQ(instr("abc", "c", 9), 0);

  char dst[32] = "untouched";
  EXPECT_EQ(repstr(dst, "a-b-c", "-", "+++", 3), 1);
  EXPECT_STREQ(dst, "a-b+++c");  // only the first hit at or after the start
  std::strcpy(dst, "untouched");
  EXPECT_EQ(repstr(dst, "abc", "x", "y", 1), 0);
  EXPECT_STREQ(dst, "untouched");
}

// extract_file_ext takes what follows the last dot of the whole path, so "/x.y/song" gives
// "y/song". The other functions in the table ignore a dot in a folder name. add_ext keeps an
// extension that is already there.
TEST(PathFunctions, Table) {
  struct Case {
    const char* path;
    const char* add;     // add_ext with "kvop"
    const char* re;      // reext (string) with "kvop"
    const char* body;
    const char* ext;
    const char* name;
  } cases[] = {
      {"/x/song", "/x/song.kvop", "/x/song.kvop", "song", "", "song"},
      {"/x/song.mid", "/x/song.mid", "/x/song.kvop", "song", "mid", "song.mid"},
      {"/x.y/song", "/x.y/song.kvop", "/x.y/song.kvop", "song", "y/song", "song"},
      {"/a/b.c", "/a/b.c", "/a/b.kvop", "b", "c", "b.c"},
      {"/a.d/b", "/a.d/b.kvop", "/a.d/b.kvop", "b", "d/b", "b"},
      {"plain", "plain.kvop", "plain.kvop", "plain", "", "plain"},
      {"a.tar.gz", "a.tar.gz", "a.tar.kvop", "a.tar", "gz", "a.tar.gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(add_ext(c.path, "kvop"), c.add);
    EXPECT_EQ(reext(std::string(c.path), "kvop"), c.re);
    EXPECT_EQ(extract_file_body(c.path), c.body);
    EXPECT_EQ(extract_file_ext(c.path), c.ext);
    EXPECT_EQ(extract_file_name(c.path), c.name);
  }
  // The flag decides whether the trailing "/" stays.
  EXPECT_EQ(extract_file_folder_path_kernel("/a/b.c", 1), "/a/");
  EXPECT_EQ(extract_file_folder_path_kernel("/a/b.c", 0), "/a");
  EXPECT_EQ(extract_file_folder_path_kernel("b.c", 1), "");
  EXPECT_EQ(trim(std::string(" \t a b \t")), "a b");
  EXPECT_EQ(trim(std::string("a\n")), "a\n");  // only spaces and tabs
  EXPECT_EQ(trim(std::string("  ")), "");
}

// This form cuts at the last dot even when it is in a folder name, so "/x.y/song" loses its last
// part, unlike with the std::string form above.
TEST(PathFunctions, CStringReextTakesAnyLastDot) {
  char dst[64];
  EXPECT_STREQ(reext("/x.y/song", "kvop", dst), "/x.kvop");
  EXPECT_STREQ(reext("/x/song.mid", "kvop", dst), "/x/song.kvop");
  EXPECT_STREQ(reext("/x/song", "kvop", dst), "/x/song.kvop");
}

// The first "a" of the pattern is replaced by the key and the label is appended: "(a) a" with "U"
// and "Undo" gives "(U) aUndo". A pattern without an "a" is dropped and the label stands alone.
TEST(Korval, MergeAcceleratorKey) {
  EXPECT_EQ(korval::merge_accelerator_key("a) ", "N", "New"), "N) New");
  EXPECT_EQ(korval::merge_accelerator_key("a - ", "N", "New"), "N - New");
  EXPECT_EQ(korval::merge_accelerator_key("(a) a", "U", "Undo"), "(U) aUndo");
  EXPECT_EQ(korval::merge_accelerator_key("", "N", "New"), "New");
  EXPECT_EQ(korval::merge_accelerator_key("[x] ", "N", "New"), "New");
}

// CR LF gives 1 and a lone CR gives 2. Plain LF, no line end at all and a mix of CR LF with LF
// give 0.
TEST(Korval, DetectCrType) {
  EXPECT_EQ(korval::detect_cr_type("a\r\nb\r\n"), 1);
  EXPECT_EQ(korval::detect_cr_type("a\rb\r"), 2);
  EXPECT_EQ(korval::detect_cr_type("a\nb"), 0);
  EXPECT_EQ(korval::detect_cr_type(""), 0);
  EXPECT_EQ(korval::detect_cr_type("a\r\nb\n"), 0);
}

// ASCII and complete UTF-8 sequences give 15, an escape byte gives 13, and broken sequences give
// 11. The number of leading one bits sets the length: 0xE6 needs two continuation bytes, so
// "\xE6\x97" is incomplete.
TEST(Korval, DetectCharset) {
  struct Case {
    const char* text;
    int32 want;
  } cases[] = {
      {"plain ascii", 15},
      {"", 15},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 15},    // 日本
      {"\x1B$B", 13},                       // an escape sequence
      {"\x1B\x82", 13},                     // escapes win over errors
      {"a\x82z", 11},                       // lone continuation byte
      {"\x82\xA0", 11},                     // Shift_JIS bytes
      {"\xE6\x97", 11},                     // cut short by the end
      {"\xC3(", 11},                        // bad continuation
      {"\xFF\x80\x80\x80\x80\x80\x80\x80", 15},  // eight leading ones: length 8
  };
  for (const auto& c : cases) EXPECT_EQ(korval::detect_charset(c.text), c.want) << c.text;
}

// Just the continuation bytes 0x80 to 0xBF are refused. 0xFF counts as a beginning, which agrees
// with the last case of DetectCharset.
TEST(Korval, CharBeginByte) {
  EXPECT_TRUE(korval::is_char_begin_byte('a'));
  EXPECT_TRUE(korval::is_char_begin_byte(char(0x7F)));
  EXPECT_FALSE(korval::is_char_begin_byte(char(0x80)));
  EXPECT_FALSE(korval::is_char_begin_byte(char(0xBF)));
  EXPECT_TRUE(korval::is_char_begin_byte(char(0xC0)));
  EXPECT_TRUE(korval::is_char_begin_byte(char(0xFF)));
}

}  // namespace
