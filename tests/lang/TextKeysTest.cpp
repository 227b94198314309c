// The shipped languages against the keys the program looks up: no user of a shipped
// language may ever see "! ERROR !".
#include <LLT.h>
#include <TextKeys.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Key {
  std::string key;
  bool mayBeEmpty;
};

// Joins the fixed list with the keys generated for voices and voice groups. The generated ones may
// never be empty.
std::vector<Key> all_keys() {
  std::vector<Key> keys;
  for (const auto& k : TEXT_KEYS) keys.push_back({k.key, k.mayBeEmpty});
  for (int32 i = 0; i < GM_VOICE_COUNT; ++i) keys.push_back({gm_voice_key(i), false});
  for (int32 i = 0; i < GM_VOICE_GROUP_COUNT; ++i) keys.push_back({gm_voice_group_key(i), false});
  return keys;
}

// A failed load is reported but still returns the object, without texts, so the caller's own
// checks run and fail too.
TLLT load_builtin() {
  TLLT llt;
  EXPECT_EQ(llt.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  return llt;
}

// The copy beside the built program, which is what ships.
std::string english_path() {
  // Without the variable, the path is relative to the working directory of the test.
  const char* dir = std::getenv("KALVO_LANGUAGE_DIR");
  return std::string(dir != nullptr ? dir : "Language") + "/English.llt";
}

TLLT load_english() {
  TLLT llt;
  EXPECT_EQ(llt.Load(english_path().c_str()), 0) << "copied beside the program?";
  return llt;
}

// Checks both directions: each key looked up has a text, and each text has a key that is looked
// up. An ASSERT that fails here leaves this function only, and the calling test goes on.
void expect_complete(const TLLT& llt) {
  std::set<std::string> looked_up;
  for (const auto& k : all_keys()) {
    looked_up.insert(k.key);
    // Asks the map and not Text(), because Text() gives "! ERROR !" for a missing key, which would
    // pass as a text that is not empty.
    ASSERT_EQ(llt.TextMap().count(k.key), 1u) << k.key;
    if (!k.mayBeEmpty) { EXPECT_STRNE(llt.Text(k.key.c_str()), "") << k.key; }
  }
  for (const auto& [key, text] : llt.TextMap()) {
    EXPECT_EQ(looked_up.count(key), 1u) << "a text nobody looks up: " << key;
    // A reference that cannot be resolved keeps its @ signs, so a shipped text may not contain a
    // literal @ either.
    EXPECT_EQ(text.find('@'), std::string::npos) << "unresolved reference in " << key;
  }
  // The one text used as a format: exactly one conversion, and it is %s.
  std::string format = llt.Text("Ask_Del_One_MRUP");
  // In "Delete %s?" the first % is at 7, the two characters there are "%s", and the search from 8
  // finds nothing. A second % fails the test even when written as %%.
  size_t at = format.find('%');
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(format.compare(at, 2, "%s"), 0);
  EXPECT_EQ(format.find('%', at + 1), std::string::npos);
  EXPECT_STREQ(llt.Text("App_Name"), "Vintaro Kalivox");
  // The about window's title is Title_1, the name, Title_2: one half carries the words.
  EXPECT_NE(std::string(llt.Text("About_Win_Win_Title_1")) + llt.Text("About_Win_Win_Title_2"), "");
}

TEST(ShippedTexts, BuiltinJapaneseIsComplete) {
  TLLT llt = load_builtin();
  EXPECT_EQ(llt.LanguageName(), "日本語 (Japanese)");
  EXPECT_NE(llt.Writer(), "");
  EXPECT_EQ(llt.SpecialThanks(), "");
  expect_complete(llt);
  // Values the code builds on.
  EXPECT_STREQ(llt.Text("MItem_Channel"), "チャンネル ");
  EXPECT_STREQ(llt.Text("MField_Language"), "言語 (Language)：");
  // The words follow the name in Japanese, so the first half is empty and its key must be marked
  // mayBeEmpty to pass expect_complete.
  EXPECT_STREQ(llt.Text("About_Win_Win_Title_1"), "");
  EXPECT_STREQ(llt.Text("About_Win_Win_Title_2"), "のバージョン情報");
  EXPECT_STREQ(llt.Text("Alert_Caption"), "★　Vintaro Kalivox　★");
  EXPECT_STREQ(llt.Text("LPar"), "（");
  EXPECT_STREQ(llt.Text("RPar"), "）");
  EXPECT_STREQ(llt.Text("New_Proj_Title"), "（新規プロジェクト）");
  EXPECT_STREQ(llt.Text("Ask_New_Proj"), "保存していないデータは全て失われます。\nよろしいですか？");
}

TEST(ShippedTexts, EnglishIsCompleteInProgramOrder) {
  TLLT llt = load_english();
  EXPECT_EQ(llt.LanguageName(), "English");
  expect_complete(llt);
  // The first and last of the 128 voices and 16 groups pin the order: a list shifted by one would
  // still be complete but would fail here.
  EXPECT_STREQ(llt.Text(gm_voice_key(0).c_str()), "Acoustic Grand Piano");
  EXPECT_STREQ(llt.Text(gm_voice_key(127).c_str()), "Gunshot");
  EXPECT_STREQ(llt.Text(gm_voice_group_key(0).c_str()), "Piano");
  EXPECT_STREQ(llt.Text(gm_voice_group_key(15).c_str()), "Sound Effects");
  // The blank at the end has to be written as #s in the file, since the INI layer trims a plain
  // one.
  EXPECT_STREQ(llt.Text("MItem_Channel"), "Channel ");
}

TEST(ShippedTexts, LoadingEnglishOverBuiltinReplacesEveryText) {
  TLLT both = load_builtin();
  TLLT english = load_english();
  ASSERT_EQ(both.Load(english_path().c_str()), 0);
  // After the second load the map holds the keys of both languages, so equal sizes mean the
  // built-in text has no key that English lacks.
  ASSERT_EQ(both.TextMap().size(), english.TextMap().size()) << "the languages differ in keys";
  for (const auto& [key, text] : english.TextMap()) EXPECT_EQ(both.TextMap().at(key), text) << key;
}

// Every literal key the program's code looks up must be in the shared list, or the tests
// above would not see it.
TEST(ShippedTexts, EveryKeyLookedUpInTheCodeIsListed) {
  const char* root = std::getenv("KALVO_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::set<std::string> listed;
  // Only the fixed list is needed: the generated keys do not appear as literals in a lookup.
  for (const auto& k : TEXT_KEYS) listed.insert(k.key);
  // Matches a literal as the sole argument, so Text("App_Name") yields App_Name while
  // Text(gm_voice_key(i)) is passed over. Nothing is required before "Text", so a call such as
  // SetText("Abc") counts as a lookup too.
  const std::regex lookup(R"re(Text\s*\(\s*"([A-Za-z][A-Za-z0-9_]*)"\s*\))re");
  namespace fs = std::filesystem;
  for (const char* folder : {"filter", "channel", "window", "app", "sharedprefs", "common", "lang"}) {
    fs::path dir = fs::path(root) / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& file : fs::recursive_directory_iterator(dir)) {
      std::string ext = file.path().extension().string();
      if (!file.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(file.path());
      std::stringstream text;
      text << in.rdbuf();
      // The match iterator points into this string, so it needs a name that outlives the loop.
      // Reading the file whole also finds a call broken over two lines.
      std::string source = text.str();
      for (std::sregex_iterator it(source.begin(), source.end(), lookup), end; it != end; ++it) {
        std::string key = (*it)[1];
        EXPECT_EQ(listed.count(key), 1u) << key << " in " << file.path() << " is not in TEXT_KEYS";
      }
    }
  }
}

}  // namespace
