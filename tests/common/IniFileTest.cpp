/*
 * Checks the INI model against text held in memory. A test puts text into a BMallocIO, TIniFile
 * parses it on construction, and Flush or the destructor writes the model back for an exact
 * comparison. Reads and writes act on the current section, which is the global one after loading
 * and changes with ChangeSection. The maximum length given to the constructor limits both the
 * pieces a line is read in and the texts that are stored, so read buffers need one byte more for
 * the NUL.
 */
#include <IniFile.h>

#include <DataIO.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Four 8-bit components, stored in an INI value as decimal numbers in this order: {255, 128, 0,
// 255} becomes "255 128 0 255".
struct Color {
  uint8 red, green, blue, alpha;
};

// Takes the length from the stream, because the buffer has no terminating NUL and may contain NUL
// bytes.
std::string contents(const BMallocIO& io) {
  return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

// The size goes to 0 first, so a shorter text leaves no tail of an earlier one. An empty text
// needs no write after that.
void put(BMallocIO* io, const std::string& text) {
  io->SetSize(0);
  if (!text.empty()) io->WriteAt(0, text.data(), text.size());
}

// Loads text and writes the model back: what Flush writes shows what the parser built.
std::string round_trip(const std::string& text, int32 maxLength = 2048) {
  BMallocIO io;
  put(&io, text);
  TIniFile ini(&io, maxLength);
  // Loading does not make the model dirty, so the write has to be forced; Flush(false) would leave
  // the input in the stream.
  EXPECT_TRUE(ini.Flush(true));
  return contents(io);
}

TEST(IniParse, LinesAsTheModelSeesThem) {
  // In the expected text each section ends with a blank line, and the global section comes first
  // without a header. An empty global section therefore shows as a single LF before "[ S ]".
  // "[abc" has no closing bracket and yields an empty name. A line without "=" becomes a value
  // with an empty key.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"key and value trimmed, '=' in value", "  key  =  a = b  \n", "key = a = b\n\n"},
      {"tabs and blank lines", "\t\tkey\t=\tval\t\n\n\n", "key = val\n\n"},
      {"header with trailing text", "[ My Section ] trailing\nk=v\n", "\n[ My Section ]\nk = v\n\n"},
      {"empty names", "[]\na=1\n[abc\nb=2\n", "\n[  ]\na = 1\n\n[  ]\nb = 2\n\n"},
      {"no key", "=x\ntext\n", " = x\n = text\n\n"},
      {"comments move to the top", "k=v\n;  remark \n[S]\nx=1\n; c2\n",
       "; remark\nk = v\n\n[ S ]\n; c2\nx = 1\n\n"},
      {"CR LF and no final LF", "a=1\r\nb=2", "a = 1\nb = 2\n\n"},
      {"';' inside a value", "k = a;b\n", "k = a;b\n\n"},
      {"duplicates stay", "[S]\nk=1\nK=2\n[s]\nk=3\n", "\n[ S ]\nk = 1\nK = 2\n\n[ s ]\nk = 3\n\n"},
      {"NUL ends the text of its line", std::string("a=1\0junk\nb=2\n", 13), "a = 1\nb = 2\n\n"},
      {"empty file", "", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(round_trip(c.in), c.out) << c.name;
}

// With a limit of 8, "abcdefghijk=1" is read as "abcdefgh" and "ijk=1". The first piece has no "="
// and so becomes a value without a key; the second is parsed as a line of its own.
TEST(IniParse, LongLinesAreSplitIntoLines) {
  // max length 8: a line holds at most 8 bytes with its LF.
  EXPECT_EQ(round_trip("abcdefghijk=1\n", 8), " = abcdefgh\nijk = 1\n\n");
  EXPECT_EQ(round_trip("abcdefg\nk=v\n", 8), " = abcdefg\nk = v\n\n");  // 7 + LF fits
  EXPECT_EQ(round_trip("abcdefgh\nk=v\n", 8), " = abcdefgh\nk = v\n\n");  // LF read alone
}

TEST(IniLookup, CaseInsensitiveFirstMatch) {
  BMallocIO io;
  // Two sections and two keys differ just in case. Lookups take the first match, but the
  // duplicates stay in the model and are counted by EnumKeys and EnumSections.
  put(&io, "top=0\n[Section]\nKEY=first\nkey=second\n[SECTION]\nkey=other\n");
  TIniFile ini(&io, 64);
  char value[65];
  EXPECT_TRUE(ini.KeyExists("top"));  // the global section is current after SetTo
  EXPECT_TRUE(ini.SectionExists("section"));
  EXPECT_TRUE(ini.ChangeSection("sEcTiOn"));
  ASSERT_TRUE(ini.ReadValue("key", value));
  EXPECT_STREQ(value, "first");
  std::vector<const char*> keys;
  EXPECT_EQ(ini.EnumKeys(&keys), 2);
  EXPECT_STREQ(keys[1], "key");
  std::vector<const char*> sections;
  EXPECT_EQ(ini.EnumSections(&sections), 3);
  EXPECT_STREQ(sections[0], TIniFile::GLOBAL_SECTION);
  EXPECT_FALSE(ini.IsDirty());
}

// The result of ReadValue says whether the key exists, not whether its text was a number: "junk"
// returns true and leaves 99 in place. A caller has to set its default before the call.
TEST(IniTyped, ReadsKeepDefaultsUnlessParsed) {
  BMallocIO io;
  put(&io,
      "n = -42\nbig = 9000000000\njunk = abc\nlead = 12abc\nover = 3000000000\n"
      "f = 0.5\nb0 = 0\nb1 = 1\nb7 = 7\nrgb = 255 128 0 255\nrgb2 = 1 2 x 4\nwide = 256 -1 0 0\n");
  TIniFile ini(&io, 64);
  int32 i = 99;
  EXPECT_TRUE(ini.ReadValue("n", &i));
  EXPECT_EQ(i, -42);
  i = 99;
  EXPECT_TRUE(ini.ReadValue("junk", &i));
  EXPECT_EQ(i, 99);
  EXPECT_TRUE(ini.ReadValue("over", &i));  // out of range: unchanged
  EXPECT_EQ(i, 99);
  EXPECT_TRUE(ini.ReadValue("lead", &i));
  // Parsing stops at the first character that is no digit, so "12abc" gives 12.
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(ini.ReadValue("missing", &i));
  EXPECT_EQ(i, 12);
  int64 l = 0;
  EXPECT_TRUE(ini.ReadValue("big", &l));
  EXPECT_EQ(l, 9000000000LL);
  float f = 0;
  EXPECT_TRUE(ini.ReadValue("f", &f));
  EXPECT_EQ(f, 0.5f);
  bool b = true;
  EXPECT_TRUE(ini.ReadValue("b0", &b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(ini.ReadValue("b1", &b));
  EXPECT_TRUE(b);
  b = false;
  EXPECT_TRUE(ini.ReadValue("b7", &b));  // any other number reads as true
  EXPECT_TRUE(b);
  Color c{9, 9, 9, 9};
  EXPECT_TRUE(ini.ReadValue("rgb", &c));
  EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue, c.alpha}), (std::vector<int>{255, 128, 0, 255}));
  c = {9, 9, 9, 9};
  EXPECT_TRUE(ini.ReadValue("rgb2", &c));  // a component that fails keeps its value
  // Parsing ends at the "x": blue keeps its 9, and so does alpha although a valid 4 follows.
  EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue, c.alpha}), (std::vector<int>{1, 2, 9, 9}));
  EXPECT_TRUE(ini.ReadValue("wide", &c));  // low 8 bits
  // 256 is 0x100, whose low byte is 0, and the low byte of -1 is 255.
  EXPECT_EQ((std::vector<int>{c.red, c.green}), (std::vector<int>{0, 255}));
}

TEST(IniWrite, TypedValuesAndLayout) {
  BMallocIO io;
  TIniFile ini(&io, 64);
  ini.WriteValue("t", true);
  ini.WriteValue("f", false);
  ini.WriteValue("i", int32(-7));
  ini.WriteValue("l", int64(-9000000000LL));
  ini.WriteValue("half", 0.5f);
  ini.WriteValue("hundred", 100.0f);
  ini.WriteValue("million", 1e6f);
  ini.WriteValue("col", Color{255, 128, 0, 255});
  // The pair keeps its place and the spelling "t" of its first key; just the value changes.
  ini.WriteValue("T", "replaced");  // same key: the first pair changes
  ini.WriteComment("note");
  // Creates the section, which is written with its header even though it holds no keys.
  ini.ChangeSection("Empty");
  EXPECT_TRUE(ini.IsDirty());
  EXPECT_TRUE(ini.Flush(false));
  EXPECT_FALSE(ini.Flush(false));  // clean now
  EXPECT_EQ(contents(io),
            "; note\nt = replaced\nf = 0\ni = -7\nl = -9000000000\nhalf = 0.5\nhundred = 100\n"
            "million = 1e+06\ncol = 255 128 0 255\n\n[ Empty ]\n\n");
}

TEST(IniWrite, ReadsBackWhatItWrote) {
  BMallocIO io;
  {
    TIniFile ini(&io, 64);
    ini.ChangeSection("A");
    // A line is split at its first "=", so the one inside the value survives the round trip.
    ini.WriteValue("x", "1 = 2");
    ini.WriteComment("c");
    ini.ChangeSection("B");
    ini.WriteValue("y", int32(5));
  }  // the destructor writes the dirty model back
  TIniFile again(&io, 64);
  char value[65];
  again.ChangeSection("A");
  ASSERT_TRUE(again.ReadValue("x", value));
  EXPECT_STREQ(value, "1 = 2");
  ASSERT_TRUE(again.ReadComment(value));
  EXPECT_STREQ(value, "c");
  // Each call to ReadComment moves on to the next comment of the section, and this section has
  // one.
  EXPECT_FALSE(again.ReadComment(value));
  again.ChangeSection("B");
  int32 y = 0;
  EXPECT_TRUE(again.ReadValue("y", &y));
  EXPECT_EQ(y, 5);
}

TEST(IniWrite, ShorterRewriteLeavesNoTrace) {
  BMallocIO io;
  put(&io, "a = a long value that will go away\nb = 2\n");
  TIniFile ini(&io, 64);
  ini.DeleteKey("a");
  EXPECT_FALSE(ini.DeleteKey("a"));
  ini.Flush(false);
  // The result is 7 bytes long, far less than the input, so the stream has to shrink as well as be
  // overwritten.
  EXPECT_EQ(contents(io), "b = 2\n\n");
}

TEST(IniWrite, OverlongTextsAreCutToMaxLength) {
  BMallocIO io;
  TIniFile ini(&io, 8);
  ini.WriteValue("key", "0123456789abcdef");
  ini.WriteValue("jp", "ああああ");  // 12 bytes: cut before the third character, not inside
  ini.WriteValue("a-very-long-key", "v");
  ini.WriteComment("a comment longer than eight");
  // Eight bytes of text, the NUL and four guard bytes, which are compared at the end to show that
  // no read went past the ninth byte.
  std::vector<char> buffer(9 + 4, '#');
  ASSERT_TRUE(ini.ReadValue("key", buffer.data()));
  EXPECT_STREQ(buffer.data(), "01234567");
  ASSERT_TRUE(ini.ReadValue("jp", buffer.data()));
  EXPECT_STREQ(buffer.data(), "ああ");
  EXPECT_TRUE(ini.KeyExists("a-very-l"));
  ASSERT_TRUE(ini.ReadComment(buffer.data()));
  EXPECT_STREQ(buffer.data(), "a commen");
  EXPECT_EQ(std::string(buffer.data() + 9, 4), "####");
}

TEST(IniSections, DeletingCurrentAndGlobal) {
  BMallocIO io;
  put(&io, "g=1\n[A]\na=1\n[B]\nb=1\n");
  TIniFile ini(&io, 64);
  ini.ChangeSection("B");
  EXPECT_TRUE(ini.DeleteSection("b"));
  EXPECT_TRUE(ini.KeyExists("g"));  // the first section became current
  EXPECT_FALSE(ini.DeleteSection("B"));
  // The global section can be emptied but not removed: the call succeeds, its keys are gone, and
  // it is still the first of the two names.
  EXPECT_TRUE(ini.DeleteSection(TIniFile::GLOBAL_SECTION));
  std::vector<const char*> names;
  EXPECT_EQ(ini.EnumSections(&names), 2);
  EXPECT_STREQ(names[0], TIniFile::GLOBAL_SECTION);
  EXPECT_FALSE(ini.KeyExists("g"));
  EXPECT_TRUE(ini.Flush(false));
  EXPECT_EQ(contents(io), "\n[ A ]\na = 1\n\n");
}

TEST(IniLifecycle, NoSectionBeforeSetToOrAfterUnset) {
  // This constructor gets no stream, so there is neither a section to work on nor a place to write
  // to.
  TIniFile ini(64);
  char value[65] = "keep";
  EXPECT_FALSE(ini.KeyExists("k"));
  EXPECT_FALSE(ini.ReadValue("k", value));
  ini.WriteValue("k", "v");  // ignored: nowhere to write
  EXPECT_FALSE(ini.IsDirty());
  EXPECT_FALSE(ini.Flush(true));  // no stream
  EXPECT_STREQ(value, "keep");
  EXPECT_TRUE(ini.ChangeSection("New"));  // makes a section to work on
  ini.WriteValue("k", "v");
  EXPECT_TRUE(ini.KeyExists("k"));
  ini.Unset();
  EXPECT_FALSE(ini.KeyExists("k"));
}

}  // namespace
