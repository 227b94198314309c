/*
 * Feeds small language files to TLLT and checks what its lookups give back. Most tests go through
 * `load`, which wraps text in memory as an INI file, and `text_of` builds a file of one key on top
 * of it. Tests of the size limit write real files and load them by path. A load gives 0 or -1, and
 * loads into the same object add up, so several tests load twice and check what the second one
 * changed.
 */
#include <LLT.h>

#include <IniFile.h>
#include <TempFolder.h>

#include <DataIO.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Ends inside the [Informations] section, so a test can append fields such as Writer before it
// opens [Data].
const std::string kHeader = "[Informations]\nHeader = LLT File Format 100\n";

// `io` and `ini` end with this call while the tests go on asking `llt`, so the texts must not
// depend on the reader after Load. The length comes from size(), so zero bytes in the text reach
// the parser.
int32 load(TLLT* llt, const std::string& text) {
  BMemoryIO io(text.data(), text.size());
  TIniFile ini(&io, TLLT::LINE_LIMIT);
  return llt->Load(&ini);
}

// Returns a std::string because `llt`, which holds the text, ends with the function.
std::string text_of(const std::string& value) {
  TLLT llt;
  EXPECT_EQ(load(&llt, kHeader + "[Data]\nk = " + value + "\n"), 0);
  return llt.Text("k");
}

// Runs of # are taken in pairs from the left: in "a###nb" the first two give "#" and the third
// joins the n as a newline, while in "a##nb" the n stays a letter. A # that starts no known escape
// is kept.
TEST(LLTDecode, EscapesAndOddRuns) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a#nb", "a\nb"},  {"a##nb", "a#nb"}, {"a###nb", "a#\nb"}, {"####", "##"},
      {"#", "#"},        {"a#", "a#"},      {"x#s", "x "},       {"#t#s#n", "\t \n"},
      {"#x", "#x"},      {"###", "##"},     {"##s#s", "#s "},    {"#s#s", "  "},
      {"チャンネル#s", "チャンネル "},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.in), c.out) << c.in;
}

TEST(LLTReferences, OneReferencePerTextInKeyOrder) {
  TLLT llt;
  ASSERT_EQ(load(&llt, kHeader +
                           "[Data]\n"
                           "A = x\nB = (@A@)\nC = @A@ and @A@\nD = @Nope@\nE = one @ only\n"
                           "S = a@S@b\n"
                           // A1 sorts before B1, so it gets B1's text before B1 is expanded.
                           "A1 = @B1@\nB1 = [@C1@]\nC1 = z\n"),
            0);
  // Keys are expanded in sorted order and each text once: C keeps its second @A@, and S takes in
  // its own unexpanded text, "a" + "a@S@b" + "b", without looping.
  EXPECT_STREQ(llt.Text("B"), "(x)");
  EXPECT_STREQ(llt.Text("C"), "x and @A@");
  EXPECT_STREQ(llt.Text("D"), "@Nope@");
  EXPECT_STREQ(llt.Text("E"), "one @ only");
  EXPECT_STREQ(llt.Text("S"), "aa@S@bb");
  EXPECT_STREQ(llt.Text("A1"), "[@C1@]");
  EXPECT_STREQ(llt.Text("B1"), "[z]");
}

TEST(LLTHeader, AcceptedOnlyExactly) {
  struct Case {
    const char* header;
    int32 result;
  } cases[] = {
      {"Header = LLT File Format 100  \t", 0},  // the INI layer trims the value
      {"header = LLT File Format 100", 0},      // keys match without case
      {"Header = llt file format 100", -1},
      {"Header = LLT File Format 101", -1},
      {"Header = LLT File Format 100x", -1},
      {"Other = LLT File Format 100", -1},
  };
  for (const auto& c : cases) {
    TLLT llt;
    // A good file goes in first, so that a refused second one can be seen to leave the texts and
    // the language name alone.
    ASSERT_EQ(load(&llt, kHeader + "Language = First\n[Data]\nk = kept\n"), 0);
    EXPECT_EQ(load(&llt, std::string("[Informations]\n") + c.header +
                             "\nLanguage = Second\n[Data]\nk = new\nn = new\n"),
              c.result)
        << c.header;
    bool accepted = c.result == 0;
    EXPECT_STREQ(llt.Text("k"), accepted ? "new" : "kept");
    // The second file replaces k and adds n, so two keys when accepted; a refused file must not
    // leave n behind.
    EXPECT_EQ(llt.TextMap().size(), accepted ? 2u : 1u);
    EXPECT_EQ(llt.LanguageName(), accepted ? "Second" : "First");
  }
}

TEST(LLTLookup, CaseSensitiveTableOverCaseInsensitiveFile) {
  TLLT llt;
  ASSERT_EQ(load(&llt, kHeader + "Language = 日本語 (Japanese)\nWriter = W\nSpecialThanks = T\n"
                                 "[ Data ]\nmenu_file = lower\nDup = first\nDup = second\n"
                                 "DUP = third\nEmpty =\n"),
            0);
  EXPECT_STREQ(llt.Text("Menu_File"), "! ERROR !");
  EXPECT_STREQ(llt.Text("menu_file"), "lower");
  EXPECT_STREQ(llt.Text("Dup"), "first");
  EXPECT_STREQ(llt.Text("DUP"), "first");  // the INI layer finds the first pair
  // An empty value is still a key that exists, so it gives "" and not the error text.
  EXPECT_STREQ(llt.Text("Empty"), "");
  EXPECT_EQ(llt.LanguageName(), "日本語 (Japanese)");
  EXPECT_EQ(llt.Writer(), "W");
  EXPECT_EQ(llt.SpecialThanks(), "T");
}

TEST(LLTLoad, AddsOnTopAndSurvivesBadFiles) {
  TLLT llt;
  ASSERT_EQ(load(&llt, kHeader + "Writer = One\n[Data]\na = 1\nb = 1\n"), 0);
  ASSERT_EQ(load(&llt, kHeader + "[Data]\nb = 2\nc = 2\n"), 0);
  EXPECT_STREQ(llt.Text("a"), "1");
  EXPECT_STREQ(llt.Text("b"), "2");
  EXPECT_STREQ(llt.Text("c"), "2");
  EXPECT_EQ(llt.Writer(), "One");  // a missing field keeps what was there

  TLLT noData;
  // A file without a [Data] section is accepted and simply brings no texts.
  EXPECT_EQ(load(&noData, kHeader), 0);
  EXPECT_TRUE(noData.TextMap().empty());

  static const char kJunk[] = "\x00\xff\x01[\x80=\n\n\r\r[[]]==;\xc3";
  // The explicit length keeps the bytes after the leading zero; sizeof counts the terminator,
  // hence the - 1.
  const std::string junk(kJunk, sizeof(kJunk) - 1);
  TLLT bad;
  EXPECT_EQ(load(&bad, junk), -1);
  EXPECT_EQ(bad.Load("/nonexistent/folder/file.llt"), -1);
  EXPECT_EQ(load(&bad, std::string(10 * 1024 * 1024, 'x')), -1);  // one 10 MB line
  EXPECT_TRUE(bad.TextMap().empty());

  // A well-formed file too large to be a language file is not read at all.
  const kalvo_test::TempFolder folder("kalvo-llt");
  const std::string huge = (folder / "Huge.llt").string();
  std::string text = kHeader + "[Data]\n";
  while (text.size() <= size_t(TLLT::MAX_FILE_SIZE)) text += "Key" + std::to_string(text.size()) + " = v\n";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before Load opens it.
  std::ofstream(huge, std::ios::binary) << text;
  EXPECT_EQ(bad.Load(huge.c_str()), -1);
  EXPECT_TRUE(bad.TextMap().empty());
}

// A file just inside the size limit, a key a line, loads in one pass over its pairs: a
// lookup per key would take minutes on the thread every window runs on.
TEST(LLTLoad, AFileNearTheLimitLoadsQuickly) {
  char pattern[] = "/tmp/kalvo-llt-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string large = std::string(pattern) + "/Large.llt";
  std::string text = kHeader + "[Data]\n";
  // Stopping 200 bytes short leaves room for the last line, which may step over the bound by a few
  // bytes.
  for (int i = 0; text.size() < size_t(TLLT::MAX_FILE_SIZE) - 200; i++) text += "k" + std::to_string(i) + " = v\n";
  std::ofstream(large, std::ios::binary) << text;
  TLLT llt;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(llt.Load(large.c_str()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_GT(llt.TextMap().size(), 20000u);
  EXPECT_STREQ(llt.Text("k7"), "v");
  std::remove(large.c_str());
  // rmdir only takes an empty folder, so the file has to go first.
  rmdir(pattern);
}

TEST(LLTLookup, DebugAlertOnlyWhenAskedFor) {
  // Static because the alert is a plain function pointer: the lambda cannot capture, but it can
  // reach a static.
  static std::string seen;
  TLLT::SetDebugAlert([](const char* title, const char* key) { seen = std::string(title) + "|" + key; });
  TLLT llt;
  llt.Text("Missing");
  EXPECT_EQ(seen, "");
  llt.SET_SHOW_DB_INFO(true);
  EXPECT_STREQ(llt.Text("Missing"), "! ERROR !");
  EXPECT_EQ(seen, "TLLT::Text|Missing");
  // The alert is shared by all TLLT objects, so it is taken out again before other tests run.
  TLLT::SetDebugAlert(nullptr);
}

}  // namespace
