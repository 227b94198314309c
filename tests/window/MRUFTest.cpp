// The recent-files list: order, maximum, its archive and the menu entries it generates.
#include <MRUF.h>

#include "PrivateHome.h"

#include <SystemHelpers.h>

#include <AppDefs.h>
#include <Entry.h>
#include <InterfaceDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuItem.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Exercises the recent-files list from adding paths to the menu built out of them. Paths go in
// through AddMRUF or Unarchive, are kept newest first, and come out as archive strings, labels,
// entry messages or menu items. The helper here copies a list into strings, index 0 first, so that
// a test can compare the whole order in one expectation. Most tests build their own TMRUF on the
// stack and share nothing; those that touch the disk use the PrivateHome fixture for their
// folders.
std::vector<std::string> paths_of(const TMRUF& list) {
  std::vector<std::string> out;
  for (int32 i = 0; i < list.CountMRUFs(); i++) out.emplace_back(list.MRUFAt(i));
  return out;
}

using Paths = std::vector<std::string>;

TEST(MRUF, NewestFirstAndEachPathOnce) {
  TMRUF list;
  for (const char* p : {"/a", "/b", "/c"}) list.AddMRUF(p);
  EXPECT_EQ(paths_of(list), (Paths{"/c", "/b", "/a"}));
  // Adding a known path moves it to the front and keeps the order of the others, so the count
  // stays at three.
  list.AddMRUF("/b");
  EXPECT_EQ(paths_of(list), (Paths{"/b", "/c", "/a"}));
  list.AddMRUF("/B");  // case counts
  // "/B" is a fourth entry beside "/b", giving /B, /b, /c, /a, so "/a" has moved to index 3.
  EXPECT_EQ(list.CountMRUFs(), 4);
  EXPECT_EQ(list.FindMRUF("/a"), 3);
  EXPECT_EQ(list.FindMRUF("/x"), -1);
  EXPECT_EQ(list.MRUFAt(4), nullptr);
  EXPECT_EQ(list.MRUFAt(-1), nullptr);
}

TEST(MRUF, Removing) {
  TMRUF list;
  for (const char* p : {"/a", "/b", "/c"}) list.AddMRUF(p);
  // The int32 cast selects removal by index, a string selects removal by path. With /c, /b, /a in
  // the list, index 1 is /b, and the removed path is what comes back.
  EXPECT_EQ(list.RemoveMRUF(int32(1)), std::optional<std::string>("/b"));
  EXPECT_EQ(paths_of(list), (Paths{"/c", "/a"}));
  EXPECT_EQ(list.RemoveMRUF("/a"), std::optional<std::string>("/a"));
  EXPECT_FALSE(list.RemoveMRUF("/zz").has_value());
  EXPECT_FALSE(list.RemoveMRUF(int32(5)).has_value());
  EXPECT_FALSE(list.RemoveMRUF(int32(-1)).has_value());
  EXPECT_EQ(paths_of(list), (Paths{"/c"}));
  list.ClearMRUF();
  EXPECT_EQ(list.CountMRUFs(), 0);
}

TEST(MRUF, MaximumDropsTheOldest) {
  TMRUF list;
  EXPECT_EQ(list.MaxMRUF(), 10);
  // Eleven additions against a maximum of ten: /p10 pushes out /p0, the oldest.
  for (int i = 0; i < 11; i++) list.AddMRUF(("/p" + std::to_string(i)).c_str());
  EXPECT_EQ(list.CountMRUFs(), 10);
  EXPECT_EQ(list.FindMRUF("/p0"), -1);
  EXPECT_STREQ(list.MRUFAt(0), "/p10");

  struct Case { int32 asked; int32 kept; };
  // The maximum is held between 1 and 20: 0 and -5 become 1, 50 becomes 20, and 3 is kept as
  // asked.
  for (Case c : {Case{0, 1}, Case{-5, 1}, Case{50, 20}, Case{3, 3}}) {
    TMRUF l;
    l.SetMaxMRUF(c.asked);
    EXPECT_EQ(l.MaxMRUF(), c.kept) << c.asked;
  }
  // Lowering the maximum trims a filled list at once, from the old end, without waiting for the
  // next addition.
  list.SetMaxMRUF(3);
  EXPECT_EQ(paths_of(list), (Paths{"/p10", "/p9", "/p8"}));
}

TEST(MRUF, ArchiveIsOldestFirstAndReadsBackInOrder) {
  TMRUF list;
  for (const char* p : {"/a", "/b", "/c"}) list.AddMRUF(p);
  BMessage archive;
  ASSERT_TRUE(list.Archive(&archive));
  std::vector<std::string> stored;
  std::string value;
  // The field holds one string per path; the first index without one ends the loop.
  for (int32 i = 0; archive.FindString("MRUF", i, &value) == B_OK; i++) stored.push_back(value);
  EXPECT_EQ(stored, (Paths{"/a", "/b", "/c"}));

  TMRUF read;
  // This entry must be gone after reading: Unarchive replaces the contents and does not merge into
  // them.
  read.AddMRUF("/old");
  EXPECT_TRUE(read.Unarchive(archive));
  EXPECT_EQ(paths_of(read), (Paths{"/c", "/b", "/a"}));

  BMessage empty;
  TMRUF none;
  // Archiving an empty list succeeds but adds no field, so a reader can't expect "MRUF" to be
  // present.
  EXPECT_TRUE(none.Archive(&empty));
  EXPECT_FALSE(empty.HasString("MRUF"));
}

TEST(MRUF, ArchivesWithDuplicatesOrTooManyPaths) {
  BMessage archive;
  // Read oldest first, the list goes /a, then /b /a, then /a /b, then /c /a /b.
  for (const char* p : {"/a", "/b", "/a", "/c"}) archive.AddString("MRUF", p);
  TMRUF list;
  list.Unarchive(archive);
  EXPECT_EQ(paths_of(list), (Paths{"/c", "/a", "/b"}));  // a twice: at its newer place

  BMessage many;
  // The cap keeps the newest ten of 25, /p24 down to /p15, which are the last strings in the
  // archive.
  for (int i = 0; i < 25; i++) many.AddString("MRUF", "/p" + std::to_string(i));
  many.AddInt32("MRUF", 9);  // of another type: reading stops, nothing breaks
  TMRUF capped;
  capped.Unarchive(many);
  EXPECT_EQ(capped.CountMRUFs(), 10);
  EXPECT_STREQ(capped.MRUFAt(0), "/p24");
  EXPECT_STREQ(capped.MRUFAt(9), "/p15");
}

using MRUFFile = PrivateHome;

TEST_F(MRUFFile, SurvivesARestartAndDamageLeavesItEmpty) {
  BEntry entry;
  ASSERT_TRUE(korval::get_entry("Kalvo_MRUProj.arc", &entry, korval::BASE_DIR_USER_SETTINGS,
                                "VintaroKalivox"));
  TMRUF list;
  for (const char* p : {"/x/one.kvop", "/y/two.kvop"}) list.AddMRUF(p);
  ASSERT_TRUE(list.Save(entry));
  TMRUF read;
  EXPECT_TRUE(read.Load(entry));
  EXPECT_EQ(paths_of(read), paths_of(list));

  // The hex escape ends before the "g", which is no hex digit, so the byte 1 is followed by the
  // whole word.
  Write(Settings() / "Kalvo_MRUProj.arc", "MRUF\x01garbage");
  TMRUF damaged;
  EXPECT_FALSE(damaged.Load(entry));
  EXPECT_EQ(damaged.CountMRUFs(), 0);

  // This comes last because the writes above need the folder writable. Save has to report the
  // failure through its result.
  MakeUnwritable(Settings());
  EXPECT_FALSE(list.Save(entry));
}

// One file is one entry whatever form its path comes in: through a linked folder, with "."
// or ".." on the way, as the reference of its own entry, or from an archive an older run
// wrote with several forms. Removing it by any form removes that one entry.
TEST_F(MRUFFile, OneFileIsOneEntryWhateverFormItsPathHas) {
  namespace fs = std::filesystem;
  // The home folder may itself lie behind a link. The list is expected to hold resolved paths, so
  // the expected string has to start from a resolved one.
  const fs::path home = fs::canonical(fHome);
  fs::create_directories(home / "real" / "sub");
  fs::create_directory_symlink(home / "real", home / "linked");
  std::ofstream(home / "real" / "song.kvop") << "x";
  const std::string file = (home / "real" / "song.kvop").string();
  const std::string forms[] = {
      file,
      (home / "linked" / "song.kvop").string(),
      (home / "linked" / "." / "song.kvop").string(),
      (home / "real" / "sub" / ".." / "song.kvop").string(),
      (home / "linked" / "sub" / ".." / "song.kvop").string(),
  };
  // Filled with one more form on each pass, so after the loop it holds all five spellings of the
  // same file.
  BMessage archive;
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    archive.AddString("MRUF", form);
    TMRUF list;
    // A second, unrelated file shows that merging and removing leave other entries alone.
    list.AddMRUF("/other.kvop");
    list.AddMRUF(form.c_str());
    entry_ref ref;
    ASSERT_EQ(list.EntryMessage(0).FindRef("refs", &ref), B_OK);
    list.AddMRUF(ref.Path().c_str());  // its entry chosen in the menu
    EXPECT_EQ(paths_of(list), (Paths{file, "/other.kvop"}));
    EXPECT_EQ(list.FindMRUF(forms[0].c_str()), 0);
    // The result is the path as stored, not the form that was passed in.
    EXPECT_EQ(list.RemoveMRUF(forms[1].c_str()), std::optional<std::string>(file));
    EXPECT_EQ(paths_of(list), (Paths{"/other.kvop"}));
  }
  TMRUF read;
  read.Unarchive(archive);
  EXPECT_EQ(paths_of(read), (Paths{file}));
}

TEST(MRUF, LabelsCountUpFromTheTriggerBase) {
  EXPECT_EQ(TMRUF::TriggerLetter(0), "0");
  EXPECT_EQ(TMRUF::TriggerLetter(9), "9");
  EXPECT_EQ(TMRUF::TriggerLetter(10), "A");
  EXPECT_EQ(TMRUF::TriggerLetter(11), "B");
  EXPECT_EQ(TMRUF::TriggerLetter(35), "Z");
  EXPECT_EQ(TMRUF::TriggerLetter(36), "");

  TMRUF list;
  list.SetMaxMRUF(20);
  list.SetTriggerBase(1);
  // Added from s10 down to s1, so s1 is the newest and index i shows song i + 1. With trigger base
  // 1, index 8 gets letter 9 and index 9 gets letter 10, which is "A".
  for (int i = 10; i >= 1; i--) list.AddMRUF(("/songs/s" + std::to_string(i) + ".kvop").c_str());
  EXPECT_EQ(list.EntryLabel(0), "s1.kvop");  // the default format has no "a"
  list.SetSeparator("a) ");
  EXPECT_EQ(list.EntryLabel(0), "1) s1.kvop");
  EXPECT_EQ(list.EntryLabel(8), "9) s9.kvop");
  EXPECT_EQ(list.EntryLabel(9), "A) s10.kvop");
  list.SetSeparator("");
  EXPECT_EQ(list.EntryLabel(0), "s1.kvop");
}

TEST(MRUF, EntryMessagesCarryTheTemplateAndTheFile) {
  TMRUF list;
  list.AddMRUF("/no/such/folder/gone.kvop");
  list.AddMRUF("/tmp/here.kvop");
  BMessage first = list.EntryMessage(0);
  EXPECT_EQ(first.what, uint32(B_REFS_RECEIVED));
  entry_ref ref;
  ASSERT_EQ(first.FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), "/tmp/here.kvop");
  // A file whose folder is gone still names its path, so it can be removed from the history.
  ASSERT_EQ(list.EntryMessage(1).FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), "/no/such/folder/gone.kvop");

  // The template's code and extra fields must reappear in each entry's message. The test hands the
  // heap object to the list and doesn't delete it.
  auto* custom = new BMessage('open');
  custom->AddInt32("Extra", 5);
  list.SetMessage(custom);
  BMessage changed = list.EntryMessage(0);
  EXPECT_EQ(changed.what, uint32('open'));
  int32 extra = 0;
  EXPECT_EQ(changed.FindInt32("Extra", &extra), B_OK);
  EXPECT_EQ(extra, 5);
}

TEST(MRUF, GenerateMenuReplacesOnlyItsOwnEntries) {
  BMenu menu("Open project");
  menu.AddItem(new BMenuItem("Open...", new BMessage('open')));
  // Carries the same code as the list's default message, which marks it as a generated entry:
  // GenerateMenu has to remove it while 'open' and 'damr' stay.
  menu.AddItem(new BMenuItem("stale", new BMessage(B_REFS_RECEIVED)));
  menu.AddSeparatorItem();
  menu.AddItem(new BMenuItem("Delete all history", new BMessage('damr')));
  // The window is the target in the program; a handler must belong to a looper to be one.
  auto* looper = new BLooper("window");
  BHandler handler("target");
  looper->AddHandler(&handler);

  TMRUF list;
  list.SetTgtMenu(&menu);
  // Generated entries start at index 1, directly after "Open...".
  list.SetTgtBase(1);
  list.SetTriggerBase(1);
  list.SetTgtHandler(&handler);
  list.SetSeparator("a) ");
  list.SetShowSC(true);
  for (const char* p : {"/one/same.kvop", "/two/same.kvop"}) list.AddMRUF(p);
  for (int pass = 0; pass < 2; pass++) {  // regenerating replaces, it does not add
    list.GenerateMenu();
    ASSERT_EQ(menu.CountItems(), 5);
    EXPECT_STREQ(menu.ItemAt(0)->Label(), "Open...");
    EXPECT_STREQ(menu.ItemAt(1)->Label(), "1) same.kvop");
    EXPECT_STREQ(menu.ItemAt(2)->Label(), "2) same.kvop");  // same name, other folder
    EXPECT_NE(dynamic_cast<BSeparatorItem*>(menu.ItemAt(3)), nullptr);
    EXPECT_STREQ(menu.ItemAt(4)->Label(), "Delete all history");
  }
  uint32 mods = 0;
  EXPECT_EQ(menu.ItemAt(1)->Shortcut(&mods), '1');
  EXPECT_EQ(mods, uint32(B_SHIFT_KEY | B_COMMAND_KEY));
  EXPECT_EQ(menu.ItemAt(1)->Target(), &handler);
  entry_ref ref;
  ASSERT_NE(menu.ItemAt(2)->Message(), nullptr);
  // Both labels read same.kvop, so only the reference tells the files apart. The second entry is
  // the older one, from /one.
  ASSERT_EQ(menu.ItemAt(2)->Message()->FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), "/one/same.kvop");

  list.ClearMRUF();
  list.GenerateMenu();
  ASSERT_EQ(menu.CountItems(), 3);  // Open..., the separator, Delete all history
  EXPECT_NE(dynamic_cast<BSeparatorItem*>(menu.ItemAt(1)), nullptr);

  TMRUF noMenu;
  noMenu.AddMRUF("/a");
  noMenu.GenerateMenu();  // nothing to do, nothing breaks

  // The handler lives on the stack, so it is detached before the looper goes away. Quit needs the
  // looper locked and deletes it, hence no delete here.
  looper->RemoveHandler(&handler);
  looper->Lock();
  looper->Quit();
}

TEST(MRUFQuestion, FileNameReplacesTheFirstPlaceholderLiterally) {
  struct Case { std::string format; std::string name; std::string expected; };
  const Case cases[] = {
      {"Delete \"%s\" from the history?", "song.kvop", "Delete \"song.kvop\" from the history?"},
      {"%s and %s", "a%n%s", "a%n%s and %s"},  // no printf: nothing else is expanded
      {"No placeholder", "x", "No placeholder"},
      {"", "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mruf_delete_question(c.format, c.name), c.expected);

  // Too long for the question: cut at the limit, never inside a character.
  std::string longName;
  // 3000 bytes of name against a limit of 2047: "Q: " takes 3, and 681 whole characters bring it
  // to 2046. One more would make 2049.
  for (int i = 0; i < 1000; i++) longName += "\xe3\x81\x82";  // U+3042, 3 bytes
  std::string question = mruf_delete_question("Q: %s", longName);
  EXPECT_LE(question.size(), 2047u);
  EXPECT_GE(question.size(), 2045u);
  // Past the 3-byte prefix, a remainder would mean that a character had been split.
  EXPECT_EQ((question.size() - 3) % 3, 0u);
  EXPECT_EQ(question.substr(0, 3), "Q: ");
}

}  // namespace
