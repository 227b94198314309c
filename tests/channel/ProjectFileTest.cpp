// The project file's bytes: what is written, what is read back, and what a file the program
// never wrote turns into.
#include <ProjectFile.h>

#include <LLT.h>

#include <DataIO.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// In order: the title heading, the headings of the three sections, the stem of the per-channel
// headings, to which a number is added, and the title that stands in for an empty one.
const TProjectTexts kTexts{"Project title", "Slave channels", "Shown channels", "Channel data",
                           "Channel ", "(New Project)"};

// Written out by hand from the format: rows 2 and 3 not slaves, row 7 hidden.
const char* const kStaticFile =
    "KalvoProj$1\n"
    "\n// Project title\n"
    "My Song\n"
    "Static\n"
    "\n// Slave channels\n"
    "1001111111111111\n"
    "\n// Shown channels\n"
    "1111111011111111\n"
    "\n// Channel data\n"
    "-9\n-8\n-7\n24\n0\n127\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";

// Ends right after the channel data heading, so a test can put its own lines where channel 0's
// block starts.
const char* const kDynamicPrefix =
    "KalvoProj$1\n"
    "\n// Project title\n"
    "(New Project)\n"
    "Dynamic\n"
    "\n// Slave channels\n"
    "1111111111111111\n"
    "\n// Shown channels\n"
    "1111111111111111\n"
    "\n// Channel data\n";

std::string dynamic_file() {
  std::string file = kDynamicPrefix;
  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    // Headings count the channels from 0, and a channel without changes still gets its block: the
    // reader tells channels apart by the @EOC lines, since the headings are comments to it.
    file += "\n// Channel " + std::to_string(i) + "\n";
    if (i == 0) file += "0,-8\n1500000,24\n";
    // The ends of the range: a time before zero, and the largest signed 64-bit time.
    if (i == 15) file += "-20,-7\n9223372036854775807,-9\n";
    file += "@EOC\n";
  }
  return file;
}

// The data kStaticFile stands for. Flags are indexed from 0, so slave[1] and slave[2] are the
// second and third characters of 1001111111111111; what is not set here keeps its default.
TProjectData static_data() {
  TProjectData data;
  data.title = "My Song";
  data.slave[1] = data.slave[2] = false;
  data.shown[7] = false;
  const int16 codes[MIDI_CHANNEL_COUNT] = {-9, -8, -7, 24, 0, 127, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) data.inst[i] = codes[i];
  return data;
}

TProjectData dynamic_data() {
  TProjectData data;
  data.dynamic = true;
  data.changes[0] = {{0, -8}, {1500000, 24}};
  data.changes[15] = {{-20, -7}, {9223372036854775807LL, -9}};
  return data;
}

std::string write(const TProjectData& data, const TProjectTexts& texts = kTexts) {
  BMallocIO io;
  // EXPECT, because a fatal assertion cannot be used in a function that returns a value; after a
  // failure the caller still gets the bytes written so far.
  EXPECT_EQ(write_project(io, data, texts), B_OK);
  return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

bool read(const std::string& bytes, TProjectData* data) {
  BMemoryIO io(bytes.data(), bytes.size());
  return read_project(io, data) == TProjectReadResult::OK;
}

// Compares both kinds of channel data whatever the mode, so reading a static file must leave the
// change maps empty and reading a dynamic one must leave the instruments at their defaults.
void expect_same(const TProjectData& a, const TProjectData& b) {
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.dynamic, b.dynamic);
  for (int i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.slave[i], b.slave[i]);
    EXPECT_EQ(a.shown[i], b.shown[i]);
    EXPECT_EQ(a.inst[i], b.inst[i]);
    EXPECT_EQ(a.changes[i], b.changes[i]);
  }
}

TEST(ProjectFile, StaticAndDynamicFilesAreWrittenByteForByteAndReadBack) {
  struct Case {
    TProjectData data;
    std::string file;
  };
  for (const Case& c : {Case{static_data(), kStaticFile}, Case{dynamic_data(), dynamic_file()}}) {
    EXPECT_EQ(write(c.data), c.file);
    TProjectData back;
    ASSERT_TRUE(read(c.file, &back));
    TProjectData expected = c.data;
    // dynamic_data() sets no title, so the file carries the new project text, and reading gives
    // that text back as an ordinary title.
    if (expected.dynamic) expected.title = "(New Project)";
    expect_same(back, expected);
  }
}

TEST(ProjectFile, TitlesAsWrittenAndReadBack) {
  std::string accents;
  for (int i = 0; i < 700; i++) accents += "\xC3\xA9";  // 1400 bytes of 'é'
  struct Case {
    std::string title, written;
  };
  // Leading pairs of slashes are dropped because a line that starts with one is read as a comment:
  // "////Song" loses two pairs, "///x" one. If nothing is left, the new project text is used. A
  // title ends at its first line break. The accents stop at 1022 bytes, 511 whole characters,
  // although plain text may have 1023: one byte more would split a character.
  for (const Case& c : {Case{"//Song", "Song"}, Case{"////Song", "Song"}, Case{"///x", "/x"},
                        Case{"", "(New Project)"}, Case{"//", "(New Project)"}, Case{"A/B", "A/B"},
                        Case{"/x", "/x"}, Case{"one\ntwo", "one"}, Case{"cr\r", "cr"},
                        Case{accents, accents.substr(0, 1022)}}) {
    SCOPED_TRACE(c.title.substr(0, 20));
    EXPECT_EQ(project_title_to_write(c.title, kTexts.newProjTitle), c.written);
    TProjectData data = static_data();
    data.title = c.title;
    TProjectData back;
    ASSERT_TRUE(read(write(data), &back));
    data.title = c.written;
    expect_same(back, data);  // nothing after the title moved
  }
}

// An empty title is saved as the language's text for a new project; a language file may make
// that text anything, and it must not turn the title line into a skipped one.
TEST(ProjectFile, TheNewProjectTextIsCheckedAsATypedTitleIs) {
  const std::string longText(1500, 'n');
  struct Case {
    std::string newProjTitle, written;
  };
  // The substitute text goes through the same stripping and cutting as a typed title. If it comes
  // out empty too, TLLT::MISSING_TEXT is written, so the title line is there and the mode line
  // cannot be read in its place.
  for (const Case& c : {Case{"", TLLT::MISSING_TEXT}, Case{"//", TLLT::MISSING_TEXT}, Case{"\n", TLLT::MISSING_TEXT},
                        Case{"//(New)", "(New)"}, Case{"////x", "x"}, Case{"two\nlines", "two"},
                        Case{longText, longText.substr(0, 1023)}}) {
    SCOPED_TRACE(c.newProjTitle.substr(0, 20));
    TProjectTexts texts = kTexts;
    texts.newProjTitle = c.newProjTitle;
    EXPECT_EQ(project_title_to_write("", texts.newProjTitle), c.written);
    TProjectData data = static_data();
    data.title = "";
    TProjectData back;
    ASSERT_TRUE(read(write(data, texts), &back));
    data.title = c.written;
    expect_same(back, data);  // the mode, the flags and the codes are where they belong
  }
}

TEST(ProjectFile, ForeignHeadersAreRefusedAndLeaveTheDataAlone) {
  // The binary case gives its length, 4 + 7 bytes, because a string built from the bare literal
  // would end at the zero byte in front.
  for (const std::string& bytes : {std::string(), std::string("KalvoProj$2\nStatic\n"),
                                   std::string("\x00\xFF\x7F\x01garbage", 11),
                                   std::string("kalvoproj$1\n"), std::string(" KalvoProj$1\n"),
                                   std::string("// only a comment\n\n")}) {
    TProjectData data;
    data.title = "kept";
    EXPECT_FALSE(read(bytes, &data));
    EXPECT_EQ(data.title, "kept");
  }
}

// Files the program never writes: what each line turns into.
TEST(ProjectFile, ShortFlagLinesModeCaseLineEndsAndCodesOutsideTheTable) {
  // The flag lines are 10 and 0, and the blank line between them is skipped. Missing characters
  // leave the default, true, so only slave[1] and shown[0] turn false. The second @EOC closes an
  // empty channel 1, and there the file ends.
  const std::string file =
      "// a leading comment\r\nKalvoProj$1\r\nT\r\ndynamic\r\n10\r\n\r\n0\r\n"
      "5,24\n5,25\n7\n8,300\n9,-10\n10,-7,3\n99999999999999999999999,1\n,2\n@EOC\n"
      "@EOC\n";
  TProjectData data;
  ASSERT_TRUE(read(file, &data));
  EXPECT_EQ(data.title, "T");
  EXPECT_TRUE(data.dynamic);
  EXPECT_TRUE(data.slave[0]);
  EXPECT_FALSE(data.slave[1]);
  EXPECT_FALSE(data.shown[0]);
  for (int i = 2; i < MIDI_CHANNEL_COUNT; i++) EXPECT_TRUE(data.slave[i] && data.shown[i]) << i;
  // Time 5 keeps its first code, 24, not 25. Time 7 has no comma and gets code 0; 8 and 9 are
  // dropped because 300 and -10 are outside the table; 10 takes -7 and ignores the third number.
  // The overlong time saturates at the largest 64-bit value, and the empty time in ",2" counts as
  // 0.
  const std::map<bigtime_t, int16> channel0{
      {5, 24}, {7, 0}, {10, -7}, {9223372036854775807LL, 1}, {0, 2}};
  EXPECT_EQ(data.changes[0], channel0);
  EXPECT_TRUE(data.changes[1].empty());

  TProjectData codes;
  ASSERT_TRUE(read("KalvoProj$1\nT\nSTATIC\n1111111111111111\n1111111111111111\n"
                   "128\n-10\n-6\n70000\n-99999999999999999999\nabc\n 12\n+5\n",
                   &codes));
  EXPECT_FALSE(codes.dynamic);
  // Numbers outside 0 to 127 and -9 to -7 become INST_ORG, and so does -6 in the gap between. Text
  // without digits reads as 0, which is a valid code; a leading space or plus sign is accepted.
  const int16 expected[] = {INST_ORG, INST_ORG, INST_ORG, INST_ORG, INST_ORG, 0, 12, 5};
  for (int i = 0; i < 8; i++) EXPECT_EQ(codes.inst[i], expected[i]) << i;
}

TEST(ProjectFile, FilesThatEndEarlyStopAndKeepTheDefaultsOfANewProject) {
  const std::string full = kStaticFile;
  struct Case {
    std::string bytes;
    int instRead;  // leading channel codes that made it into the data
  };
  const size_t codes = full.find("-9\n");
  // The offsets count from the first code: + 9 takes in "-9\n-8\n-7\n", three codes, while + 2
  // stops before the line end, and that unfinished line still counts as a code.
  for (const Case& c : {Case{"KalvoProj$1\n", 0}, Case{full.substr(0, full.find("Static")), 0},
                        Case{full.substr(0, codes + 9), 3}, Case{full.substr(0, codes + 2), 1}}) {
    TProjectData data;
    ASSERT_TRUE(read(c.bytes, &data));
    TProjectData fresh;
    const TProjectData given = static_data();
    for (int i = 0; i < MIDI_CHANNEL_COUNT; i++)
      EXPECT_EQ(data.inst[i], i < c.instRead ? given.inst[i] : fresh.inst[i]) << i;
  }

  // Cut inside channel 15's block: the earlier blocks and what was read of it stay.
  const std::string dyn = dynamic_file();
  TProjectData data;
  // The last "9223" starts the second change of channel 15, so the cut falls just after
  // "-20,-7\n". The missing @EOC is no error.
  ASSERT_TRUE(read(dyn.substr(0, dyn.rfind("9223")), &data));
  EXPECT_EQ(data.changes[0], dynamic_data().changes[0]);
  EXPECT_EQ(data.changes[15], (std::map<bigtime_t, int16>{{-20, -7}}));
}

TEST(ProjectFile, TenMegabyteLinesAreReadInPiecesWithoutHarm) {
  const std::string huge(10 << 20, '7');
  TProjectData data;
  ASSERT_TRUE(read("KalvoProj$1\n" + huge + "\nDynamic\n" + huge + "\n", &data));
  EXPECT_EQ(data.title, huge.substr(0, PROJ_LINE_BUFFER - 1));
  EXPECT_FALSE(data.dynamic);  // the title's second piece is the mode line
  TProjectData dyn;
  ASSERT_TRUE(read(std::string(kDynamicPrefix) + huge + "\n@EOC\n", &dyn));
  // Each full piece is the same saturated key; the last, short piece a key of its own.
  const std::string tail(huge.size() % (PROJ_LINE_BUFFER - 1), '7');
  // The pieces have no comma, so their code is 0, and equal keys merge into one entry. std::stoll
  // throws on an empty string and on twenty sevens, so this needs a remainder of 1 to 19 digits.
  const std::map<bigtime_t, int16> pieces{{9223372036854775807LL, 0}, {std::stoll(tail), 0}};
  EXPECT_EQ(dyn.changes[0], pieces);
}

TEST(ProjectFile, AShortWriteIsReported) {
  char buffer[100];
  // A BMemoryIO does not grow. These 100 bytes hold the file exactly up to the end of the "Shown
  // channels" heading, so the flags after it no longer fit.
  BMemoryIO io(buffer, sizeof buffer);
  EXPECT_NE(write_project(io, static_data(), kTexts), B_OK);
}

}  // namespace
