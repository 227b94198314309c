// The language list of a folder, and what the loader refuses to read as a language file.
#include <LLT.h>
#include <LangFiles.h>

#include <Directory.h>
#include <Entry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// An empty `name` leaves out the Language line altogether, which makes a loadable file without a
// language name.
std::string language_file(const std::string& name, const std::string& data = "App_Name = x\n") {
  std::string text = "[Informations]\nHeader = LLT File Format 100\n";
  if (!name.empty()) text += "Language = " + name + "\n";
  return text + "[Data]\n" + data;
}

// Gives each test its own empty folder under /tmp, removed with its contents afterwards.
class LangFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kalvo-lang-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fFolder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Links are removed and not followed, so a link's target outside the folder is left to the
    // test. The error_code form keeps a failed removal from throwing.
    fs::remove_all(fFolder, ignored);
  }
  std::string Write(const std::string& name, const std::string& data) {
    std::ofstream(fFolder / name, std::ios::binary) << data;
    return (fFolder / name).string();
  }
  // The file of `names` that a walk of the folder meets last.
  std::string MetLast(std::initializer_list<const char*> names) {
    // The order of a folder walk is the file system's and not alphabetical, so a test has to ask
    // for it here.
    BDirectory dir(fFolder.c_str());
    BEntry entry;
    std::string last;
    char leaf[B_FILE_NAME_LENGTH];
    while (dir.GetNextEntry(&entry) == B_OK && entry.GetName(leaf) == B_OK)
      for (const char* name : names)
        if (name == std::string(leaf)) last = (fFolder / name).string();
    return last;
  }
  korval::TLangList List() {
    korval::TLangList list;
    korval::get_lang_files(fFolder.c_str(), &list);
    return list;
  }

  fs::path fFolder;
};

// Asks the built-in text for its own name, so the list tests hold whatever that name is.
std::string builtin_name() {
  TLLT builtin;
  EXPECT_EQ(builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  return builtin.LanguageName();
}

TEST_F(LangFolder, ListsLoadableFilesEndingInLowerCaseLltAndTheBuiltInText) {
  const std::string english = Write("English.llt", language_file("English"));
  // Only the last three letters count; no dot is needed before them.
  const std::string noDot = Write("frenchllt", language_file("Français"));
  const std::string unnamed = Write("plain.llt", language_file(""));
  Write("upper.LLT", language_file("Upper"));
  Write("other.txt", language_file("Other"));
  Write("wrong.llt", "[Informations]\nHeader = LLT File Format 101\nLanguage = Wrong\n");
  Write("empty.llt", "");
  Write("binary.llt", std::string("\x00\xff[\x01=\x02\n\x7f", 9));
  fs::create_directory(fFolder / "folder.llt");
  // Opening a pipe for reading waits until something opens it for writing, so a loader that opened
  // this one would hang the test.
  ASSERT_EQ(mkfifo((fFolder / "pipe.llt").c_str(), 0600), 0);
  // The target lies outside the folder and ends in .txt: the link's own name decides whether it is
  // listed, and the list gives the link's path.
  const fs::path outside = fFolder.string() + "-outside.txt";
  std::ofstream(outside) << language_file("Linked");
  fs::create_symlink(outside, fFolder / "linked.llt");
  fs::create_symlink(fFolder / "gone", fFolder / "dangling.llt");

  // Maps language name to path. The built-in text has an empty path, and a file without a name is
  // listed under "".
  const korval::TLangList expected = {{"English", english},
                                      {"Français", noDot},
                                      {"", unnamed},
                                      {"Linked", (fFolder / "linked.llt").string()},
                                      {builtin_name(), ""}};
  EXPECT_EQ(List(), expected);
  // TearDown removes only the folder, and this file lies beside it.
  fs::remove(outside);
}

TEST_F(LangFolder, OneEntryPerNameTheFileMetLastAndNeverTheBuiltInNameUnderAPath) {
  Write("one.llt", language_file("Same"));
  Write("two.llt", language_file("Same"));
  Write("copy.llt", language_file(builtin_name()));
  korval::TLangList list = List();
  // Three files give two entries: "Same" once, and the built-in name, whose empty path wins over
  // copy.llt.
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list["Same"], MetLast({"one.llt", "two.llt"}));
  EXPECT_EQ(list[builtin_name()], "");
}

TEST_F(LangFolder, AMissingFolderGivesTheBuiltInTextOnlyAndTheListIsAddedTo) {
  korval::TLangList list = {{"Kept", "/somewhere/kept.llt"}};
  // A missing folder is treated like an empty one, and the entry already in the list stays.
  korval::get_lang_files((fFolder / "missing").c_str(), &list);
  const korval::TLangList expected = {{"Kept", "/somewhere/kept.llt"}, {builtin_name(), ""}};
  EXPECT_EQ(list, expected);
}

// A file near the size limit with a key a line loads at once; one past the limit is no
// language file at all.
TEST_F(LangFolder, LargeFilesLoadQuicklyUpToTheLimitAndNotBeyond) {
  // The 200 bytes left free hold what language_file puts around the data, 68 bytes for the name
  // "Large", and the overshoot of the last key line.
  std::string data;
  for (int i = 0; data.size() < size_t(TLLT::MAX_FILE_SIZE) - 200; i++)
    data += "k" + std::to_string(i) + " = v\n";
  const std::string large = Write("large.llt", language_file("Large", data));
  ASSERT_LE(fs::file_size(large), uintmax_t(TLLT::MAX_FILE_SIZE));
  TLLT llt;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(llt.Load(large.c_str()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_GT(llt.TextMap().size(), 20000u);
  EXPECT_STREQ(llt.Text("k7"), "v");

  // The data is at most 200 bytes short of the limit, so 300 newlines push the file at least 100
  // bytes past it without adding a key. Size alone makes the difference to large.llt.
  const std::string huge = Write("huge.llt", language_file("Huge", data + std::string(300, '\n')));
  EXPECT_EQ(TLLT().Load(huge.c_str()), -1);
  EXPECT_TRUE(korval::is_lang_file(large.c_str()));
  EXPECT_FALSE(korval::is_lang_file(huge.c_str()));
  EXPECT_FALSE(korval::is_lang_file(fFolder.c_str()));
}

}  // namespace
