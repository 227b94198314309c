// The preferences dialog on its own, built from the layout archived at build time: what each
// control does to gPref, what it announces to its target, and how OK, Cancel and the keys
// end it. The application's side (reloading, relabelling) is in LanguageTest.cpp.
#include <ChannelProtocol.h>
#include <Globals.h>
#include <IAPItem.h>
#include <KalvoApp.h>
#include <LangProtocol.h>
#include <PrefView.h>
#include <PrefWin.h>

#include "AppTestSupport.h"
#include "Boxes.h"
#include "PrivateHome.h"

#include <KalvoTestLoop.h>
#include <OpenerOnPath.h>

#include <Button.h>
#include <FindDirectory.h>
#include <Path.h>
#include <CheckBox.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Resources.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kDeadline = 5000000;

// The dialog's target: keeps the codes of what it announces.
class Target : public BLooper {
 public:
  Target() : BLooper("target") {}
  void MessageReceived(BMessage* message) override { got.push_back(message->what); }
  std::vector<uint32> got;
};

std::string language_file(const char* name) {
  return std::string("[Informations]\nHeader = LLT File Format 100\nLanguage = ") + name +
         "\n[Data]\nPref_Win_Title = Title in " + name + "\n";
}

void widgets() {
  widget_application("test_app_prefwin");
  // Labels show their letters as the program's do ("F) …").
  if (gIAP.ItemAt(TIAPItemAccKeyFormat::NAME) == nullptr) gIAP.AddItem(new TIAPItemAccKeyFormat);
}

class PrefDialog : public PrivateHome {
 protected:
  void SetUp() override {
    PrivateHome::SetUp();
    widgets();
    fs::create_directories(Folder());
    gAppPrivacy.SetProgramFile((fHome / "prog" / "kalvo").c_str());
    Write(Folder() / "English.llt", language_file("English"));
    Write(Folder() / "Other.llt", language_file("Other"));
    gPref = TPref();
    gPref.SetLanguageFile((Folder() / "English.llt").string());
    gLLT = TLLT();
    ASSERT_EQ(gLLT.Load(gPref.LanguageFile().c_str()), 0);

    fTarget = new Target;
    fTarget->Run();
    fWin = new TPrefWin(BRect(40, 50, 140, 150));
    ASSERT_EQ(fWin->InitCheck(), B_OK);
    fWin->SetTarget(fTarget);
    fView = fWin->PrefView();
    fWin->Show();
  }
  void TearDown() override {
    EXPECT_TRUE(fBoxes.fTexts.empty()) << fBoxes.fTexts.front();
    if (fWin != nullptr && fWin->Lock()) fWin->Quit();
    fTarget->Lock();
    fTarget->Quit();
    PrivateHome::TearDown();
  }
  fs::path Folder() const { return fHome / "prog" / "Language"; }

  // Clicks the way the mouse does, and lets the messages it sends arrive.
  void Click(BView* control) {
    click(control);
    Settle();
  }
  void Key(Qt::Key key) {
    QWidget* focus = fWin->Widget()->focusWidget();
    QTest::keyClick(focus != nullptr ? focus : fWin->Widget(), key);
    Settle();
  }
  // Picks the language of that name from the opened menu.
  void Choose(const char* language) {
    choose_in_menu_field(fView->MFieldLanguage(), language);
    Settle();
  }
  void Settle() { run_loop_for(150000); }
  std::string Marked() const {
    BMenuItem* marked = fView->MFieldLanguage()->Menu()->FindMarked();
    return marked != nullptr ? marked->Label() : "";
  }
  int Count(uint32 code) const { return int(std::count(fTarget->got.begin(), fTarget->got.end(), code)); }

  Boxes fBoxes;  // none may come up; one that does is answered, not waited for
  Target* fTarget = nullptr;
  TPrefWin* fWin = nullptr;
  TPrefView* fView = nullptr;
};

TEST_F(PrefDialog, IsBuiltFromTheArchivedLayoutAndLabelledInTheChosenLanguage) {
  EXPECT_STREQ(fWin->Title(), "Title in English");
  // The archive's frame: the dialog is 361 × 116 pixels.
  EXPECT_EQ(fWin->Bounds(), BRect(0, 0, 360, 115));
  EXPECT_EQ(fView->ViewColor(), make_color(216, 216, 216));
  EXPECT_EQ(fView->ButtonOK()->Frame(), BRect(270, 10, 350, 34));
  // The field reaches to 10 pixels left of the buttons.
  EXPECT_EQ(fView->MFieldLanguage()->Frame().right, 260);
  // Placeholder labels are replaced ("! ERROR !" for keys this small language lacks).
  EXPECT_STREQ(fView->ButtonHelp()->Label(), "F1) ! ERROR !");
  EXPECT_STREQ(fView->CBoxNoteOnFlash()->Label(), "F) ! ERROR !");
  EXPECT_EQ(fWin->DefaultButton(), fView->ButtonOK());
  EXPECT_TRUE(fView->CBoxNoteOnFlash()->IsFocus());
  // The languages of the folder and the built-in text, by name, the chosen one marked.
  BMenu* menu = fView->MFieldLanguage()->Menu();
  ASSERT_EQ(menu->CountItems(), 3);
  EXPECT_STREQ(menu->ItemAt(0)->Label(), "English");
  EXPECT_STREQ(menu->ItemAt(1)->Label(), "Other");
  EXPECT_STREQ(menu->ItemAt(2)->Message()->GetString(TPrefView::LANG_FILE_FIELD, "?"), "");
  EXPECT_EQ(Marked(), "English");
  EXPECT_EQ(fView->CBoxNoteOnFlash()->Value(), B_CONTROL_ON);
}

// Cancel announces what it put back: note-on flash ticked once is told twice in all (the tick
// and the undo), ticked twice only by the ticks; no confirm is never told.
TEST_F(PrefDialog, CancelAnnouncesOnlyWhatItChangedBack) {
  struct Case {
    const char* name;
    int ticks;
    int flashTold;
  } cases[] = {{"one tick", 1, 2}, {"two ticks", 2, 2}, {"no tick", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fTarget->got.clear();
    fWin->Appear();
    Settle();
    for (int i = 0; i < c.ticks; i++) Click(fView->CBoxNoteOnFlash());
    Click(fView->CBoxNoConfirm());
    EXPECT_TRUE(gPref.NoConfirm());
    Click(fView->ButtonCancel());
    EXPECT_TRUE(fWin->IsHidden());
    EXPECT_EQ(Count(MSG_NOTE_ON_FLASH_CHANGED), c.flashTold);
    EXPECT_EQ(Count(MSG_PREF_LANGUAGE_CHANGED), 0);
    EXPECT_TRUE(gPref.NoteOnFlash());
    EXPECT_FALSE(gPref.NoConfirm());
    EXPECT_EQ(fView->CBoxNoteOnFlash()->Value(), B_CONTROL_ON);
  }
}

TEST_F(PrefDialog, ALanguageChosenIsAnnouncedAndCancelReturnsToTheOneBefore) {
  const std::string english = gPref.LanguageFile();
  Choose("Other");
  EXPECT_EQ(gPref.LanguageFile(), (Folder() / "Other.llt").string());
  EXPECT_EQ(Count(MSG_PREF_LANGUAGE_CHANGED), 1);
  EXPECT_EQ(Marked(), "Other");
  Click(fView->ButtonCancel());
  EXPECT_EQ(gPref.LanguageFile(), english);
  EXPECT_EQ(Count(MSG_PREF_LANGUAGE_CHANGED), 2);  // the application reloads English
  EXPECT_EQ(Marked(), "English");
  EXPECT_FALSE(fs::exists(Settings() / TPref::FILE_NAME));
}

TEST_F(PrefDialog, OkKeepsAndSavesWhatCancelLaterKeeps) {
  Choose("Other");
  Click(fView->CBoxNoteOnFlash());
  Click(fView->ButtonOK());
  EXPECT_TRUE(fWin->IsHidden());
  TPref saved;
  BEntry entry((Settings() / TPref::FILE_NAME).c_str());
  ASSERT_TRUE(saved.Load(entry));
  EXPECT_EQ(saved.LanguageFile(), (Folder() / "Other.llt").string());
  EXPECT_FALSE(saved.NoteOnFlash());

  fTarget->got.clear();
  fWin->Appear();
  Settle();
  Click(fView->ButtonCancel());
  EXPECT_TRUE(fTarget->got.empty());
  EXPECT_EQ(gPref.LanguageFile(), (Folder() / "Other.llt").string());
  EXPECT_FALSE(gPref.NoteOnFlash());
}

// The application chose and saved a dropped file before it passed 'lgfd' on.
TEST_F(PrefDialog, AFileDroppedWhileOpenIsNotUndoneByCancel) {
  Choose("Other");
  Write(Folder() / "Dropped.llt", language_file("Dropped"));
  gPref.SetLanguageFile((Folder() / "Dropped.llt").string());
  fWin->PostMessage(MSG_LANG_FILE_DROPPED);
  Settle();
  EXPECT_EQ(Marked(), "Dropped");
  fTarget->got.clear();
  Click(fView->ButtonCancel());
  EXPECT_EQ(gPref.LanguageFile(), (Folder() / "Dropped.llt").string());
  EXPECT_TRUE(fTarget->got.empty());
}

TEST_F(PrefDialog, AChosenFileDeletedLeavesNoItemMarkedAndTheFieldShowsNone) {
  fs::remove(Folder() / "English.llt");
  fWin->PostMessage(MSG_NODE_LANGUAGE_CHANGED);
  Settle();
  EXPECT_EQ(Marked(), "");
  EXPECT_EQ(fView->MFieldLanguage()->MenuLabel(), "");
  EXPECT_EQ(fView->MFieldLanguage()->Menu()->FindItem("English"), nullptr);
  EXPECT_NE(fView->MFieldLanguage()->Menu()->FindItem("Other"), nullptr);
}

TEST_F(PrefDialog, EscapeCancelsEnterPressesOkF1OpensHelpAndTheCloseBoxCancels) {
  // The desktop's opener writes down what it was given.
  const fs::path opened = fHome / "opened";
  Write(fHome / "opener", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  chmod((fHome / "opener").c_str(), 0700);
  kalvo_test::OpenerOnPath opener(fHome / "opener");
  // Help is looked for beside the running program.
  BPath program;
  ASSERT_EQ(get_program_folder(&program), B_OK);
  const fs::path help = fs::path(program.Path()) / HELP_FILE;
  Write(help, "<html></html>");

  Key(Qt::Key_F1);
  ASSERT_TRUE(run_loop_until([&] { return fs::exists(opened); }, kDeadline));
  EXPECT_EQ(Read(opened), help.string() + "\n");
  fs::remove(help);
  EXPECT_FALSE(fWin->IsHidden());

  Key(Qt::Key_F);  // the box's letter ticks it
  EXPECT_FALSE(gPref.NoteOnFlash());
  Key(Qt::Key_Escape);
  EXPECT_TRUE(fWin->IsHidden());
  EXPECT_TRUE(gPref.NoteOnFlash());

  fWin->Appear();
  Settle();
  Key(Qt::Key_F);
  Key(Qt::Key_Return);
  EXPECT_TRUE(fWin->IsHidden());
  EXPECT_FALSE(gPref.NoteOnFlash());
  EXPECT_TRUE(fs::exists(Settings() / TPref::FILE_NAME));

  fWin->Appear();
  Settle();
  Key(Qt::Key_F);
  fWin->PostMessage(B_QUIT_REQUESTED);  // what the close box sends
  Settle();
  EXPECT_TRUE(fWin->IsHidden());
  EXPECT_FALSE(gPref.NoteOnFlash());  // back to what OK kept
  EXPECT_TRUE(fWin->Lock());          // still there, only hidden
  fWin->Unlock();
}

// A shared format change reaches the dialog as the application passes it on, after its store
// took the value: every label with a letter shows it in the new form, the boxes sized to fit.
TEST_F(PrefDialog, ASharedFormatChangeRelabelsAtOnce) {
  Write(Folder() / "English.llt",
        "[Informations]\nHeader = LLT File Format 100\nLanguage = English\n[Data]\n"
        "CBox_Note_On_Flash = Flash\nCBox_No_Confirm = Never ask\nMField_Language = Language\n"
        "Button_OK = OK\nButton_Cancel = Cancel\nButton_Help = Help\n");
  ASSERT_EQ(gLLT.Load(gPref.LanguageFile().c_str()), 0);
  struct Case {
    const char* format;
    const char* flash;
    const char* noConfirm;
    const char* language;
    const char* help;
  } cases[] = {
      {"a - ", "F - Flash", "C - Never ask", "L - Language", "F1 - Help"},
      {"", "Flash", "Never ask", "Language", "Help"},  // "(None)": the text alone
  };
  auto formatChanged = [](const char* format) {
    BMessage changed(IAP_VALUE_MSG);
    changed.AddString(IAP_SRC_ITEM, TIAPItemAccKeyFormat::NAME);
    changed.AddString(TIAPItemAccKeyFormat::NAME, format);
    changed.AddString(IAP_SRC_APP, "application/x-vnd.KORVAL-Other");
    return changed;
  };
  // The store outlives the test; the other tests expect the default format.
  struct Restore {
    BMessage back;
    ~Restore() { gIAP.SetValue(back); }
  } restore{formatChanged("a) ")};
  float width[2] = {};
  for (int i = 0; i < 2; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.format);
    BMessage changed = formatChanged(c.format);
    ASSERT_EQ(gIAP.SetValue(changed), B_OK);
    fWin->PostMessage(&changed);
    Settle();
    ASSERT_TRUE(fWin->Lock());
    EXPECT_STREQ(fView->CBoxNoteOnFlash()->Label(), c.flash);
    EXPECT_STREQ(fView->CBoxNoConfirm()->Label(), c.noConfirm);
    EXPECT_STREQ(fView->MFieldLanguage()->Label(), c.language);
    EXPECT_STREQ(fView->ButtonHelp()->Label(), c.help);
    EXPECT_STREQ(fView->ButtonOK()->Label(), "OK");
    EXPECT_STREQ(fView->ButtonCancel()->Label(), "Cancel");
    EXPECT_EQ(fView->MFieldLanguage()->Frame().right, 260);
    width[i] = fView->CBoxNoteOnFlash()->Frame().Width();
    fWin->Unlock();
  }
  EXPECT_LT(width[1], width[0]);  // the box shrank with its label
  // The letter still works from the keyboard in the new form.
  Key(Qt::Key_F);
  EXPECT_FALSE(gPref.NoteOnFlash());
}

// A layout without one of its controls never makes a dialog.
TEST(PrefLayout, AnArchiveWithoutAControlIsNotADialog) {
  widgets();
  size_t size = 0;
  const void* data = BResources().LoadResource(TPrefWin::LAYOUT_TYPE, TPrefWin::LAYOUT_NAME, &size);
  ASSERT_NE(data, nullptr);
  BMessage archive;
  ASSERT_EQ(archive.Unflatten(static_cast<const char*>(data), size), B_OK);
  EXPECT_TRUE(TPrefView(&archive).IsComplete());
  BMessage child;
  BMessage partial = archive;
  partial.RemoveName("_views");
  for (int32 i = 0; archive.FindMessage("_views", i, &child) == B_OK; i++)
    if (std::string(child.GetString("_name", "")) != "ButtonHelp") partial.AddMessage("_views", &child);
  EXPECT_FALSE(TPrefView(&partial).IsComplete());
}

}  // namespace
