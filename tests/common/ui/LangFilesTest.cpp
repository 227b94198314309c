// The language list: which files of a folder are listed, under which name, and that bad
// files are skipped quickly.
#include <LLT.h>
#include <LangFiles.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string language_file(const std::string& language) {
  std::string text = "[Informations]\nHeader = LLT File Format 100\n";
  if (!language.empty()) text += "Language = " + language + "\n";
  return text + "[Data]\nApp_Name = Vintaro Kalivox\n";
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class LangFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fFolder.empty());
    TLLT builtin;
    ASSERT_EQ(builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
    fBuiltinName = builtin.LanguageName();
  }
  const kalvo_test::TempFolder fTemp{"kalvo-langfiles"};
  const fs::path fFolder = fTemp.Path();
  std::string fBuiltinName;
};

TEST_F(LangFiles, ListsLoadableFilesEndingInLowerCaseLltAndTheBuiltInTextLast) {
  write(fFolder / "English.llt", language_file("English"));
  write(fFolder / "German.LLT", language_file("Deutsch (German)"));
  write(fFolder / "Frenchllt", language_file("Français (French)"));
  write(fFolder / "Notes.txt", language_file("Notes"));
  write(fFolder / "Twin1.llt", language_file("Twin"));
  write(fFolder / "Twin2.llt", language_file("Twin"));
  write(fFolder / "Fake.llt", language_file(fBuiltinName));
  write(fFolder / "Nameless.llt", language_file(""));
  write(fFolder / "Empty.llt", "");
  write(fFolder / "Binary.llt", std::string("\x00\xff\x13[Informations\x00\n=\x80", 16));
  write(fFolder / "Header.llt", "[Informations]\nHeader = LLT File Format 101\nLanguage = Wrong\n");
  fs::create_directory(fFolder / "Folder.llt");
  // A pipe would block a reader for ever; a link that leads nowhere is no file.
  ASSERT_EQ(mkfifo((fFolder / "Pipe.llt").c_str(), 0600), 0);
  fs::create_symlink(fFolder / "gone.llt", fFolder / "Dangling.llt");
  // A link is followed: the file it leads to is listed.
  const fs::path outside = fFolder.string() + "-elsewhere.llt";
  write(outside, language_file("Linked"));
  fs::create_symlink(outside, fFolder / "Linked.llt");
  // Tens of megabytes, well formed: skipped, and not slowly.
  std::string huge = language_file("Huge");
  for (int i = 0; i < (1 << 20); i++) huge += "Key" + std::to_string(i) + " = value\n";
  write(fFolder / "Huge.llt", huge);

  // The twin the walk meets last is the one kept.
  std::string lastTwin;
  for (const auto& entry : fs::directory_iterator(fFolder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Twin", 0) == 0) lastTwin = entry.path().string();
  }

  korval::TLangList list;
  const auto start = std::chrono::steady_clock::now();
  korval::get_lang_files(fFolder.c_str(), &list);
  const auto took = std::chrono::steady_clock::now() - start;

  const korval::TLangList expected = {
      {"", (fFolder / "Nameless.llt").string()},
      {"English", (fFolder / "English.llt").string()},
      {"Français (French)", (fFolder / "Frenchllt").string()},
      {"Linked", outside.string()},
      {"Twin", lastTwin},
      {fBuiltinName, ""},
  };
  EXPECT_EQ(list, expected);
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(korval::is_lang_file((fFolder / "Frenchllt").c_str()));
  for (const char* name : {"Pipe.llt", "Dangling.llt", "Folder.llt", "Huge.llt", "Header.llt"})
    EXPECT_FALSE(korval::is_lang_file((fFolder / name).c_str())) << name;
  fs::remove(outside);
}

TEST_F(LangFiles, AMissingFolderGivesTheBuiltInTextAndTheListIsAddedTo) {
  korval::TLangList list = {{"Kept", "/somewhere/Kept.llt"}};
  korval::get_lang_files((fFolder / "missing").c_str(), &list);
  const korval::TLangList expected = {{"Kept", "/somewhere/Kept.llt"}, {fBuiltinName, ""}};
  EXPECT_EQ(list, expected);
}

// The program's folder, then the user's own: the user's file wins a name both hold, and a
// folder that is missing adds nothing.
TEST_F(LangFiles, SeveralFoldersAreListedTogetherTheLaterWinningANameBothHold) {
  const fs::path program = fFolder / "program", user = fFolder / "user";
  fs::create_directories(program);
  fs::create_directories(user);
  write(program / "English.llt", language_file("English"));
  write(program / "Deutsch.llt", language_file("Deutsch"));
  write(user / "Mein Deutsch.llt", language_file("Deutsch"));
  write(user / "Español.llt", language_file("Español"));
  korval::TLangList list;
  korval::get_lang_files({program.string(), (fFolder / "missing").string(), user.string()}, &list);
  const korval::TLangList expected = {
      {"Deutsch", (user / "Mein Deutsch.llt").string()},
      {"English", (program / "English.llt").string()},
      {"Español", (user / "Español.llt").string()},
      {fBuiltinName, ""},
  };
  EXPECT_EQ(list, expected);
}

}  // namespace
