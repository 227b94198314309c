// The settings globals: preference and exit-state archives, the files at start and quit, the
// reset chord and the confirmation question.
#include <Globals.h>

#include "PrivateHome.h"

#include <InterfaceTesting.h>

#include <File.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Widgets answer boxes and keys are held (the reset chord) only with an application object.
void widget_app() {
  // QApplication keeps references to argc and argv for as long as it lives, so all three are
  // static rather than locals of this call.
  static int argc = 1;
  static char name[] = "settings_test";
  static char* argv[] = {name, nullptr};
  // Qt allows one application object per process, so later calls find the first one and do
  // nothing. It is never deleted and serves all the tests that follow.
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

// Gives the archive as plain bytes that a test can write to a file, alter or cut short. A failure
// is an EXPECT because ASSERT cannot be used in a function that returns a value.
std::string flatten(const BMessage& message) {
  BMallocIO io;
  EXPECT_EQ(message.Flatten(&io), B_OK);
  // The explicit length keeps zero bytes, which would end a C string early.
  return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

// A failed read marks the test as failed but still returns the message, so the caller goes on with
// whatever was read.
BMessage unflatten(const std::string& data) {
  BMessage message;
  BMemoryIO io(data.data(), data.size());
  EXPECT_EQ(message.Unflatten(&io), B_OK);
  return message;
}

// Each test starts with default globals and no key held, so what it sees afterwards comes from its
// own files and calls.
class SettingsFiles : public PrivateHome {
 protected:
  void SetUp() override {
    PrivateHome::SetUp();
    gPref = TPref();
    gExitState = TExitState();
    // Has to come before hold_modifiers, which works only once the application object exists.
    widget_app();
    kalvo_testing::hold_modifiers(0);
  }
  void TearDown() override {
    // A test may end, or fail, with the chord still held; left down, it would make the next load
    // or save behave as a reset.
    kalvo_testing::hold_modifiers(0);
    PrivateHome::TearDown();
  }
  std::filesystem::path PrefFile() const { return Settings() / "Kalvo_Prefs.arc"; }
  std::filesystem::path ExitFile() const { return Settings() / "Kalvo_ExitStates.arc"; }
  BMessage ReadArchive(const std::filesystem::path& path) const { return unflatten(Read(path)); }
};

// --- archives -----------------------------------------------------------------------------

TEST(PrefArchive, RoundTripAndCopy) {
  TPref pref;
  // All three values differ from the defaults (false, true, "English.llt"), so a field lost on the
  // way shows up in the comparison.
  pref.SetNoConfirm(true);
  pref.SetNoteOnFlash(false);
  pref.SetLanguageFile("/opt/kalvo/Language/Deutsch.llt");
  BMessage archive;
  ASSERT_TRUE(pref.Archive(&archive));
  TPref read;
  EXPECT_FALSE(read == pref);
  EXPECT_TRUE(read.Unarchive(archive));
  EXPECT_TRUE(read == pref);
  TPref copy(pref);
  EXPECT_TRUE(copy == pref);
  copy.SetNoConfirm(false);
  EXPECT_FALSE(copy == pref);
}

// Unarchive takes each field by itself: false means at least one was missing or mistyped, not that
// nothing was read. In the first case NOFl is absent, yet NCfm and "x.llt" are still taken over.
TEST(PrefArchive, MissingOrWronglyTypedFieldsKeepTheirDefaults) {
  struct Case { const char* what; void (*fill)(BMessage*); bool noConfirm; bool flash;
                const char* language; };
  const Case cases[] = {
      {"no NOFl", [](BMessage* m) { m->AddBool("NCfm", true); m->AddString("LLTF", "x.llt"); },
       true, true, "x.llt"},
      {"empty LLTF", [](BMessage* m) { m->AddString("LLTF", ""); }, false, true, ""},
      {"wrong types", [](BMessage* m) { m->AddInt32("NCfm", 1); m->AddString("NOFl", "no");
                                         m->AddBool("LLTF", true); },
       false, true, "English.llt"},
      {"empty", [](BMessage*) {}, false, true, "English.llt"},
  };
  for (const Case& c : cases) {
    BMessage archive;
    c.fill(&archive);
    TPref pref;
    EXPECT_FALSE(pref.Unarchive(archive)) << c.what;
    EXPECT_EQ(pref.NoConfirm(), c.noConfirm) << c.what;
    EXPECT_EQ(pref.NoteOnFlash(), c.flash) << c.what;
    EXPECT_EQ(pref.LanguageFile(), c.language) << c.what;
  }
}

TEST(ExitStateArchive, RoundTripKeepsOrderAndWritesTheRunningVersion) {
  TExitState state;
  // The names are not in alphabetical order, so a list sorted on the way would come back as
  // Keyboard, Player, Sequencer and fail.
  state.SetMidiIns({"Keyboard", "Sequencer", "Player"});
  state.SetMidiOuts({"FluidSynth"});
  // The folder is stored as a path and looked up again when read, so the round trip needs one that
  // exists.
  state.SetPanelFolder(entry_ref("/", "tmp"));
  state.SetWinFrame(BRect(40, 50, 400, 500));
  BMessage archive;
  ASSERT_TRUE(state.Archive(&archive));
  std::string version, folder;
  EXPECT_EQ(archive.FindString("_Ver", &version), B_OK);
  // No version was set on the state; Archive itself puts in the running one.
  EXPECT_EQ(version, gAppVer);
  EXPECT_EQ(archive.FindString("_FPF", &folder), B_OK);
  EXPECT_EQ(folder, "/tmp");

  TExitState read;
  // Goes through flattened bytes instead of the message object, so the stored form of the lists
  // and the rectangle is covered too.
  EXPECT_TRUE(read.Unarchive(unflatten(flatten(archive))));
  EXPECT_EQ(read.MidiIns(), state.MidiIns());
  EXPECT_EQ(read.MidiOuts(), state.MidiOuts());
  EXPECT_EQ(read.PanelFolder(), state.PanelFolder());
  EXPECT_EQ(read.Version(), gAppVer);
  EXPECT_EQ(read.WinFrame(), state.WinFrame());

  // A folder that is gone stays unset; the panels then open at their own place.
  BMessage gone;
  gone.AddString("_FPF", "/no/such/folder/anywhere");
  TExitState unresolved;
  unresolved.Unarchive(gone);
  EXPECT_FALSE(unresolved.PanelFolder().IsSet());
}

TEST(ExitStateArchive, FieldsMissingOrOfAnotherTypeKeepTheirDefaults) {
  TExitState fresh;
  BMessage noFolder;
  ASSERT_TRUE(fresh.Archive(&noFolder));
  EXPECT_FALSE(noFolder.HasString("_FPF"));  // an unset folder is not written
  TExitState read;
  EXPECT_FALSE(read.Unarchive(noFolder));     // so reading it back reports the missing field
  EXPECT_FALSE(read.PanelFolder().IsSet());
  EXPECT_EQ(read.WinFrame(), BRect(5, 24, 100, 100));

  BMessage odd;
  odd.AddInt32("MDIn", 3);
  // The only field of the right type: a single string reads as a list of one, while the three
  // mistyped fields around it are passed over.
  odd.AddString("MDOu", "Synth");
  odd.AddString("_WFr", "10 10 20 20");
  odd.AddInt32("_Ver", 343);
  TExitState other;
  EXPECT_FALSE(other.Unarchive(odd));
  EXPECT_TRUE(other.MidiIns().empty());
  EXPECT_EQ(other.MidiOuts(), std::vector<std::string>{"Synth"});
  EXPECT_EQ(other.WinFrame(), BRect(5, 24, 100, 100));
  EXPECT_EQ(other.Version(), "");
}

// --- files at start and quit --------------------------------------------------------------

TEST_F(SettingsFiles, FirstStartMakesTheFoldersAndKeepsDefaults) {
  // False says that no saved settings were read; the folder is made and the defaults stay usable
  // all the same.
  EXPECT_FALSE(load_global());
  EXPECT_TRUE(std::filesystem::is_directory(Settings()));
  EXPECT_FALSE(gPref.NoConfirm());
  EXPECT_TRUE(gPref.NoteOnFlash());
  EXPECT_EQ(gPref.LanguageFile(), "English.llt");
  EXPECT_EQ(gExitState.WinFrame(), BRect(5, 24, 100, 100));
  EXPECT_TRUE(gExitState.MidiIns().empty());
}

TEST_F(SettingsFiles, SavedSettingsComeBackAtTheNextStart) {
  // Must exist before loading, since a stored folder that cannot be found is left unset.
  std::filesystem::create_directories(fHome / "songs");
  gPref.SetNoConfirm(true);
  // An empty name is a choice of its own and must not turn back into "English.llt" on reading.
  gPref.SetLanguageFile("");
  gExitState.SetMidiIns({"A", "B", "C"});
  gExitState.SetPanelFolder(entry_ref(fHome.string(), "songs"));
  gExitState.SetWinFrame(BRect(7, 30, 300, 420));
  ASSERT_TRUE(save_pref(false));
  ASSERT_TRUE(save_exit_state());

  // Wipes the values just saved, so those checked below can only come from the files.
  gPref = TPref();
  gExitState = TExitState();
  EXPECT_TRUE(load_global());
  EXPECT_TRUE(gPref.NoConfirm());
  EXPECT_EQ(gPref.LanguageFile(), "");
  EXPECT_EQ(gExitState.MidiIns(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(gExitState.PanelFolder().Path(), (fHome / "songs").string());
  EXPECT_EQ(gExitState.WinFrame(), BRect(7, 30, 300, 420));
  EXPECT_EQ(gExitState.Version(), gAppVer);
}

TEST_F(SettingsFiles, DamagedOrFutureFilesLeaveDefaults) {
  BMessage good;
  // The opposite of the default, so a damaged file that was partly applied would show in
  // NoConfirm.
  good.AddBool("NCfm", true);
  std::string future = flatten(good);
  future[4] = 2;  // a format version this reader does not know
  std::string truncated = flatten(good);
  truncated.resize(truncated.size() - 3);
  struct Case { const char* what; std::string data; };
  const Case cases[] = {
      {"empty", ""},
      {"binary", std::string("\0\xff\x10garbage\x7f", 12)},
      {"future version", future},
      {"truncated", truncated},
  };
  for (const Case& c : cases) {
    // Both files get the same bytes, so the preference and the exit-state reader each meet the
    // damage.
    Write(PrefFile(), c.data);
    Write(ExitFile(), c.data);
    gPref = TPref();
    gExitState = TExitState();
    EXPECT_FALSE(load_global()) << c.what;
    EXPECT_FALSE(gPref.NoConfirm()) << c.what;
    EXPECT_EQ(gPref.LanguageFile(), "English.llt") << c.what;
    EXPECT_EQ(gExitState.WinFrame(), BRect(5, 24, 100, 100)) << c.what;
  }
}

TEST_F(SettingsFiles, ResetChordAtStartWritesDefaultsAndIgnoresTheExitState) {
  BMessage pref;
  pref.AddBool("NCfm", true);
  pref.AddBool("NOFl", false);
  pref.AddString("LLTF", "Other.llt");
  Write(PrefFile(), flatten(pref));
  BMessage exit;
  exit.AddString("MDIn", "Keyboard");
  exit.AddRect("_WFr", BRect(1, 2, 3, 4));
  Write(ExitFile(), flatten(exit));
  const std::string exitBefore = Read(ExitFile());

  // Anything short of all four keys is no chord.
  for (uint32 partial : {uint32(0), B_SHIFT_KEY | B_CONTROL_KEY | B_COMMAND_KEY,
                         B_SHIFT_KEY | B_OPTION_KEY | B_CONTROL_KEY})
    EXPECT_FALSE(is_reset_chord(partial)) << partial;
  // 0x47 is the bits of the four keys together, 1 + 2 + 4 + 64. A lock key on top of them does not
  // spoil the chord.
  EXPECT_TRUE(is_reset_chord(0x47 | B_CAPS_LOCK));

  kalvo_testing::hold_modifiers(RESET_CHORD);
  EXPECT_FALSE(load_global());
  EXPECT_TRUE(gExitState.MidiIns().empty());
  EXPECT_FALSE(gPref.NoConfirm());
  // Read back from disk rather than from gPref, to show that the stored preferences were
  // overwritten and not just ignored.
  TPref written;
  EXPECT_TRUE(written.Unarchive(ReadArchive(PrefFile())));
  EXPECT_TRUE(written == TPref());

  // Held at quit: neither file changes.
  gPref.SetNoConfirm(true);
  gExitState.SetMidiIns({"Other"});
  const std::string prefBefore = Read(PrefFile());
  EXPECT_FALSE(save_exit_state());
  EXPECT_FALSE(save_pref(false));
  EXPECT_EQ(Read(ExitFile()), exitBefore);
  EXPECT_EQ(Read(PrefFile()), prefBefore);
  // The argument true writes even while the chord is held; with false the same call was refused
  // above.
  EXPECT_TRUE(save_pref(true));
  EXPECT_NE(Read(PrefFile()), prefBefore);
}

TEST_F(SettingsFiles, ASettingsFolderThatCannotBeWrittenIsReportedAsFailure) {
  MakeUnwritable(Settings());
  EXPECT_FALSE(save_pref(false));
  EXPECT_FALSE(save_exit_state());
  EXPECT_FALSE(load_global());
  // The settings path is a plain file with this text; neither the saves nor the load may replace
  // it.
  EXPECT_EQ(Read(Settings()), "not a folder");
}

TEST_F(SettingsFiles, AFailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(save_pref(false));
  const std::string before = Read(PrefFile());
  // A language file name too large to flatten makes the write fail half way.
  gPref.SetLanguageFile(std::string(BMessage::kMaxFlattenedSize, 'x'));
  EXPECT_FALSE(save_pref(false));
  // The file must be byte for byte the earlier one: a write that breaks off may not touch what was
  // saved before.
  EXPECT_EQ(Read(PrefFile()), before);
}

// --- confirm ------------------------------------------------------------------------------

class Confirm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { widget_app(); }
  void SetUp() override { gPref = TPref(); }
  // The hook holds a pointer to this fixture, so it has to go before the fixture does.
  void TearDown() override { kalvo_testing::set_modal_hook({}); }

  // Answers the next alert with a key press and records what it showed.
  void AnswerWith(int key, const QString& text) {
    // Key and text are captured by value because the hook runs later, while confirm() has its box
    // open and AnswerWith has long returned.
    kalvo_testing::set_modal_hook([this, key, text](QWidget* box) {
      fTitle = box->windowTitle().toStdString();
      for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty()) fText = label->text().toStdString();
      fButtons = int(box->findChildren<QPushButton*>().size());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      // sendEvent delivers at once and to the box itself, so the answer does not depend on which
      // button has the focus.
      QApplication::sendEvent(box, &press);
    });
  }

  std::string fTitle;
  std::string fText;
  int fButtons = 0;
};

TEST_F(Confirm, SkippedQuestionGoesAheadWithoutAnAlert) {
  gPref.SetNoConfirm(true);
  kalvo_testing::set_modal_hook([](QWidget*) { ADD_FAILURE() << "an alert was shown"; });
  // A skipped question returns the index of the last button: 1 with two buttons, 2 with three.
  EXPECT_EQ(confirm("Delete?", "Cancel", "Delete"), 1);
  EXPECT_EQ(confirm("Save?", "Cancel", "Don't save", "Save"), 2);
}

// The result is the button's index from the left of the arguments: Escape gives 0, the first
// button, and a letter picks the button whose label starts with it, so "s" gives 2 for "Save".
TEST_F(Confirm, KeysAnswerTheQuestion) {
  struct Case { int key; QString text; const char* b2; int32 expected; };
  const Case cases[] = {
      {Qt::Key_Escape, QString(QChar(27)), nullptr, 0},
      {Qt::Key_Y, "y", nullptr, 1},               // lower case of "Yes"
      {Qt::Key_S, "s", "Save", 2},
  };
  for (const Case& c : cases) {
    AnswerWith(c.key, c.text);
    EXPECT_EQ(confirm("Remove it?", "Cancel", "Yes", c.b2), c.expected) << c.expected;
    EXPECT_EQ(fTitle, "Title");
    EXPECT_EQ(fText, "Remove it?");
    // Without a third label the alert must have two buttons, not an empty third one.
    EXPECT_EQ(fButtons, c.b2 != nullptr ? 3 : 2);
  }
}

}  // namespace
