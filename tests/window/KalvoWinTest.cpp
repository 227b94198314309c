// The main window on a private JACK server with the English texts: its menu tree and labels,
// the View menu's states, its shortcuts, the file panels' results, the recent-projects menu
// with its deletions, and relabelling after a language change.
#include <KalvoWin.h>

#include "WindowTestEnvironment.h"

#include <Globals.h>
#include <IAPItem.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <KalvoView.h>
#include <LangProtocol.h>
#include <ViewEnv.h>

#include <AppDefs.h>
#include <Application.h>
#include <FilePanel.h>
#include <InterfaceTesting.h>
#include <Menu.h>
#include <MenuItem.h>
#include <MessageFilter.h>
#include <MessagePrivate.h>
#include <PopUpMenu.h>
#include <Window.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using window_test::english;
using window_test::Environment;

namespace {

// bigtime_t counts microseconds, so this is 5 s. It bounds the waits that have a condition to
// watch, while Flush() runs the loop for a fixed span.
constexpr bigtime_t kDeadline = 5000000;

// Keeps what the window sends to the application, and refuses to quit, so one application object
// serves the tests of this program one after another.
class TestApp : public BApplication {
 public:
  TestApp() : BApplication("application/x-vnd.KORVAL-KalvoWinTest") {}
  void MessageReceived(BMessage* message) override { got.push_back(*message); }
  // A closing window makes its request here. The refusal lets a test count the request and go on;
  // the counter is not reset between tests, so they compare it with a value read beforehand.
  bool QuitRequested() override {
    quitAsked++;
    return false;
  }
  // Copies, because a message does not outlive its dispatch. TearDown empties the list, so a test
  // finds just what arrived during its own run.
  std::vector<BMessage> got;
  int quitAsked = 0;
};

// Null until the factory passed to Environment below has run. TearDown uses it without a check, so
// it must be set before the first test ends.
TestApp* gApp = nullptr;

// Runs during static initialisation, before main() starts the tests. The lambda both stores the
// new application in gApp and returns it, and googletest owns the environment object from here on.
testing::Environment* const kEnv =
    testing::AddGlobalTestEnvironment(new Environment("test_window", [] { return gApp = new TestApp; }));

// Records what reaches the main view, and lets it go on.
class Recorder : public BMessageFilter {
 public:
  explicit Recorder(std::vector<BMessage>* log) : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), fLog(log) {}
  // The copy is taken before the view handles the message, so a higher count proves arrival, not
  // that the handling is finished. Tests that check the effects run the loop a little longer.
  filter_result Filter(BMessage* message, BHandler**) override {
    fLog->push_back(*message);
    return B_DISPATCH_MESSAGE;
  }

 private:
  // Not owned. It points at the fixture's viewGot, which has to outlive the window the filter
  // hangs on; TearDown closes the window while the fixture still exists.
  std::vector<BMessage>* fLog;
};

// Looks the text up at the moment of the call, so the expected value follows whatever language a
// test has put into gLLT. For the former language's text a test has to ask english() directly.
std::string T(const char* key) { return gLLT.Text(key); }

// Separators stay in the result as empty strings, so the positions match the menu's own indexes.
std::vector<std::string> labels_of(BMenu* menu) {
  std::vector<std::string> out;
  for (int32 i = 0; i < menu->CountItems(); i++) out.emplace_back(menu->ItemAt(i)->Label());
  return out;
}

// Gives each test a new window, an empty recent list and a folder of its own, with the global
// settings put back to their defaults first. Tests may therefore change gLLT, gPref or gExitState,
// and even stop halfway at a failed ASSERT, without affecting the next one.
class WindowTest : public ::testing::Test {
 protected:
  // The globals, the key format and the answer to questions are in place before Open(), so the
  // window is built with them. AnswerCancel() also sees to it that a question no test expected
  // gets Escape instead of holding up the run.
  void SetUp() override {
    gLLT = english();
    gPref = TPref();
    gExitState = TExitState();
    SetFormat("a) ");
    AnswerCancel();
    // Qt remembers the modifiers of the last key event (a Ctrl shortcut); start with none.
    kalvo_testing::hold_modifiers(0);
    // The serial is static because googletest makes a new fixture object for each test. The first
    // test gets "files-1", the next "files-2", all under the one home folder of this run.
    dir = Environment::home / ("files-" + std::to_string(++fSerial));
    fs::create_directories(dir / "sub");
    // The recent list is read back from this file when a window opens, so entries left by the
    // previous test would otherwise turn up here.
    fs::remove(Settings() / TKalvoWin::MRUF_FILE_NAME);
    Open();
  }
  // The application's messages are cleared after Close(), because closing runs the loop and more
  // of them can arrive during it.
  void TearDown() override {
    kalvo_testing::set_modal_hook({});
    kalvo_testing::hold_modifiers(0);
    Close();
    gApp->got.clear();
  }
  // Also called in the middle of a test to open a second window after Close(). The log is emptied
  // before the new filter is attached, so ViewCount() starts again from zero.
  void Open() {
    win = new TKalvoWin(BRect(40, 50, 140, 150));
    viewGot.clear();
    win->MainView()->AddFilter(new Recorder(&viewGot));
    win->Show();
    Flush();
  }
  void Close() {
    // Quit() must be called with the window locked and destroys it, so there is no Unlock() to
    // match. The pointer is cleared next, which makes a second Close() harmless.
    if (win != nullptr && win->Lock()) win->Quit();
    win = nullptr;
    run_loop_for(20000);
  }
  // A failed ASSERT leaves this function, not the test that called it. Setting the format is one
  // step; tests that change it on an open window then post IAP_VALUE_MSG themselves.
  static void SetFormat(const std::string& format) {
    ASSERT_EQ(gIAP.SetString(TIAPItemAccKeyFormat::NAME, format), B_OK);
  }
  static fs::path Settings() { return Environment::home / ".config/KORVAL/VintaroKalivox"; }
  // For the cases with no condition to wait on, above all to show that something did not happen.
  static void Flush() { run_loop_for(40000); }
  // Counts since the last Open(), not since the last step, so a test compares with an earlier
  // count or expects a running total.
  int ViewCount(uint32 what) const {
    int n = 0;
    for (const BMessage& m : viewGot) n += m.what == what;
    return n;
  }
  // In the order of the list, newest first: index 0 is the project used last.
  std::vector<std::string> Recent() const {
    std::vector<std::string> out;
    for (int32 i = 0; i < win->MRUF().CountMRUFs(); i++) out.emplace_back(win->MRUF().MRUFAt(i));
    return out;
  }
  // Replaces a file of that name, which SavePanelAsksBeforeReplacingAProject uses to put "old"
  // back before each round.
  fs::path MakeFile(const std::string& name, const std::string& text = "x") const {
    std::ofstream(dir / name) << text;
    return dir / name;
  }
  // A references message as it arrives at the window.
  void PostRefs(const fs::path& file) {
    BMessage refs(B_REFS_RECEIVED);
    // The folder and name go in as they are spelt. A link or a "." in the path is still there when
    // the message reaches the window, and the linked-folder test depends on that.
    entry_ref ref(file.parent_path().string(), file.filename().string());
    refs.AddRef("refs", &ref);
    win->PostMessage(&refs, win);
    Flush();
  }
  // Questions are answered with the chosen key and counted; a box with one button (the
  // loader's reports about files that are no projects) is only closed.
  void AnswerWith(int key, const QString& text) {
    // Both are reset whenever an answer is chosen, so "asked" counts the questions since the last
    // AnswerWith(), AnswerYes() or AnswerCancel(), not those of the whole test.
    asked = 0;
    question.clear();
    // The key and its text are captured by value because the hook runs long after this call
    // returns. It also holds the fixture's address, which is why TearDown replaces it.
    kalvo_testing::set_modal_hook([this, key, text](QWidget* box) {
      const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
      // One button means there is nothing to decide. Returning here keeps such reports out of
      // "asked", so a test that expects no question can still load files that are no projects.
      if (buttons.size() == 1) {
        reports++;
        buttons[0]->click();
        return;
      }
      asked++;
      // The loop does not stop at the first match: with several labels that have text, the last
      // one found is kept as the question.
      for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty()) question = label->text().toStdString();
      // sendEvent delivers the key at once, so the box has been answered by the time the hook
      // returns.
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QApplication::sendEvent(box, &press);
    });
  }
  void AnswerYes() { AnswerWith(Qt::Key_Y, "y"); }
  void AnswerCancel() { AnswerWith(Qt::Key_Escape, QString(QChar(27))); }

  TKalvoWin* win = nullptr;
  std::vector<BMessage> viewGot;
  fs::path dir;
  int asked = 0;
  int reports = 0;
  std::string question;

 private:
  static inline int fSerial = 0;
};

// ---- The menu tree ----

struct Entry {
  std::vector<int32> path;  // indexes from the main menu down
  // The name under which T() finds the label's text; the letter below is what the key format puts
  // in front of it.
  const char* key;
  const char* letter;
  uint32 command;  // 0: a submenu without a message
  // 0 means that the entry has no shortcut, and its modifiers are then not compared.
  char shortcut;
  // NONE goes with command 0. The test leaves those rows before it looks at targets, so there the
  // last remaining case is APP.
  enum { NONE, VIEW, WINDOW, APP } target;
};

// The expected tree of a window with an empty recent list. {0, 1, 1} reads: File, its second item
// (the Open submenu), and in that the second item, Delete all history, after the separator at {0,
// 1, 0}. Recent entries would push it down: with three of them it stands at index 4.
const Entry kTree[] = {
    {{0}, "Menu_File", "F", 0, 0, Entry::NONE},
    {{0, 0}, "MItem_New_Proj", "N", 'new', 'N', Entry::VIEW},
    {{0, 1}, "Menu_Open_Proj", "O", 'open', 'O', Entry::WINDOW},
    {{0, 1, 1}, "MItem_Del_All_MRUPs", "D", 'damr', 0, Entry::WINDOW},
    {{0, 3}, "MItem_Save_Proj", "S", 'save', 'S', Entry::VIEW},
    {{0, 4}, "MItem_Save_Proj_As", "A", 'sava', '2', Entry::VIEW},
    {{0, 6}, "MItem_Quit", "Q", B_QUIT_REQUESTED, 'Q', Entry::WINDOW},
    {{1}, "Menu_MIDI_IN", "I", 0, 0, Entry::NONE},
    {{2}, "Menu_MIDI_OUT", "O", 0, 0, Entry::NONE},
    {{3}, "Menu_View", "V", 0, 0, Entry::NONE},
    {{3, 17}, "MItem_Hide_All", "H", 'vich', 0, Entry::VIEW},
    {{3, 18}, "MItem_Show_All", "S", 'vich', 0, Entry::VIEW},
    {{4}, "Menu_Tool", "T", 0, 0, Entry::NONE},
    {{4, 0}, "MItem_Prefs", "P", 'pref', 0, Entry::APP},
    {{4, 1}, "MItem_KORVAL_Common_Prefs", "S", 'scpr', 0, Entry::APP},
    {{5}, "Menu_Help", "H", 0, 0, Entry::NONE},
    {{5, 0}, "MItem_Help", "H", '_hlp', 0, Entry::APP},
    {{5, 2}, "MItem_Author_Web", "J", '_jaw', 0, Entry::APP},
    {{5, 4}, "MItem_About", "A", B_ABOUT_REQUESTED, 0, Entry::APP},
};

// Follows the indexes one submenu at a time. It returns null for an empty path, for an index past
// the end, and when the path goes on below an item that has no submenu.
BMenuItem* item_at(BMenu* menu, const std::vector<int32>& path) {
  BMenuItem* item = nullptr;
  for (int32 index : path) {
    if (menu == nullptr) return nullptr;
    item = menu->ItemAt(index);
    if (item == nullptr) return nullptr;
    menu = item->Submenu();
  }
  return item;
}

class MenuFormatTest : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuFormatTest, EveryEntryHasItsLabelCommandShortcutAndTarget) {
  SetFormat(GetParam());
  win->PostMessage(IAP_VALUE_MSG);  // without the item's name nothing is rebuilt
  Flush();
  BMessage changed(IAP_VALUE_MSG);
  // The window rebuilds its labels when this field names the key format. The next test sends
  // another item's name and finds the same menu object still in place.
  changed.AddString("IAP:SrcIAPItem", TIAPItemAccKeyFormat::NAME);
  win->PostMessage(&changed, win);
  Flush();
  const std::string format = GetParam();
  BPopUpMenu* menu = win->MainMenu();
  EXPECT_STREQ(menu->Name(), "MainMenu");
  EXPECT_FALSE(menu->IsRadioMode());
  EXPECT_FALSE(menu->IsLabelFromMarked());
  EXPECT_EQ(menu->CountItems(), 6);
  for (const Entry& e : kTree) {
    BMenuItem* item = item_at(menu, e.path);
    ASSERT_NE(item, nullptr) << e.key;
    // With "a) " the File entry must read "F) " and then its text; with the empty format the
    // letter and the bracket are both gone. The bracket can be fixed here because these two
    // formats are the ones this suite is run with.
    const std::string expected = format.empty() ? T(e.key) : std::string(e.letter) + ") " + T(e.key);
    EXPECT_EQ(item->Label(), expected) << e.key;
    if (e.command == 0) {
      EXPECT_EQ(item->Message(), nullptr) << e.key;
      continue;
    }
    ASSERT_NE(item->Message(), nullptr) << e.key;
    EXPECT_EQ(item->Message()->what, e.command) << e.key;
    uint32 mods = 0;
    EXPECT_EQ(item->Shortcut(&mods), e.shortcut) << e.key;
    if (e.shortcut != 0) { EXPECT_EQ(mods, uint32(B_COMMAND_KEY)) << e.key; }
    const BHandler* expectedTarget = e.target == Entry::VIEW     ? static_cast<BHandler*>(win->MainView())
                                     : e.target == Entry::WINDOW ? static_cast<BHandler*>(win)
                                                                 : static_cast<BHandler*>(be_app);
    EXPECT_EQ(item->Target(), expectedTarget) << e.key;
  }
  // The channel entries: letters 1..9 then A..G, the number in the text stays decimal.
  BMenu* view = win->ViewMenu();
  // Sixteen channels at 0 to 15, the separator at 16, Hide all at 17 and Show all at 18.
  ASSERT_EQ(view->CountItems(), 19);
  for (int16 c = 0; c < 16; c++) {
    BMenuItem* item = view->ItemAt(c);
    // c = 8 gives '9', c = 9 gives 'A' and c = 15 gives 'G', whose label then reads "G) ", the
    // channel text and 16.
    const std::string letter(1, c < 9 ? char('1' + c) : char('A' + c - 9));
    const std::string text = T("MItem_Channel") + std::to_string(c + 1);
    EXPECT_EQ(item->Label(), format.empty() ? text : letter + ") " + text);
    EXPECT_EQ(item->Message()->what, uint32('vich'));
    // The default lies outside 0 to 15, so a message that lacks the field fails instead of passing
    // for a channel. The checks on Hide all and Show all below likewise take defaults that differ
    // from the expected value.
    EXPECT_EQ(item->Message()->GetInt16("Channel", -100), c);
    EXPECT_EQ(item->Target(), win->MainView());
  }
  EXPECT_EQ(win->HideAllItem()->Message()->GetInt16("Channel", 0), -2);
  EXPECT_TRUE(win->HideAllItem()->Message()->GetBool("Hide", false));
  EXPECT_FALSE(win->ShowAllItem()->Message()->GetBool("Hide", true));
  // Separators where the tree has them; the MIDI menus hang from the top menu (their entries are
  // tested with the connections).
  for (const std::vector<int32>& p : std::vector<std::vector<int32>>{{0, 2}, {0, 5}, {0, 1, 0}, {3, 16}, {5, 1}, {5, 3}})
    EXPECT_NE(dynamic_cast<BSeparatorItem*>(item_at(menu, p)), nullptr);
  EXPECT_EQ(win->MidiInMenu()->Supermenu(), menu);
  EXPECT_EQ(win->MidiOutMenu()->Supermenu(), menu);
}

// Turns the parameter into a test name: the first character of "" is the terminating zero, which
// selects "Empty".
INSTANTIATE_TEST_SUITE_P(Formats, MenuFormatTest, ::testing::Values("a) ", ""),
                         [](const auto& info) { return std::string(info.param[0] ? "Letter" : "Empty"); });

TEST_F(WindowTest, OtherSharedPreferencesRebuildNothingAndTheFormatReachesTheRecentList) {
  BMenu* before = win->ViewMenu();
  BMessage other(IAP_VALUE_MSG);
  other.AddString("IAP:SrcIAPItem", "FlatToolBar");
  win->PostMessage(&other, win);
  Flush();
  // The same pointer as before means that the menu was left standing and not built anew.
  EXPECT_EQ(win->ViewMenu(), before);

  MakeFile("one.kvop");
  win->MRUF().AddMRUF((dir / "one.kvop").c_str());
  // The "a" in the format is the place of the entry's letter or number: "[a] " turns into "[1] "
  // for the first recent entry and "[F] " for File.
  SetFormat("[a] ");
  BMessage changed(IAP_VALUE_MSG);
  changed.AddString("IAP:SrcIAPItem", TIAPItemAccKeyFormat::NAME);
  win->PostMessage(&changed, win);
  Flush();
  EXPECT_STREQ(win->MRUPMenu()->ItemAt(0)->Label(), "[1] one.kvop");
  EXPECT_EQ(win->MainMenu()->ItemAt(0)->Label(), "[F] " + T("Menu_File"));
}

// ---- The View menu ----

struct ViewCase {
  const char* name;
  std::vector<int16> hidden;
  // The expected enabled states: Hide all is available while a row is still visible, Show all
  // while one is hidden, and with some of each both are.
  bool hideAll, showAll;
};

class ViewMenuTest : public WindowTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewMenuTest, MarksAndAllEntriesFollowTheHiddenRows) {
  // The message carries the row number and no "Hide" field. The window is new and its rows are
  // visible, so one message for each row leaves exactly the listed ones hidden.
  for (int16 channel : GetParam().hidden) {
    BMessage hide('vich');
    hide.AddInt16("Channel", channel);
    win->PostMessage(&hide, win->MainView());
  }
  // The view asks the window for the update itself.
  ASSERT_TRUE(run_loop_until([&] {
    // Waits for the last row asked for. With {2, 9, 15} that is until item 15 loses its mark; with
    // nothing hidden it is row 0, which must have its mark.
    return win->ViewMenu()->ItemAt(GetParam().hidden.empty() ? 0 : GetParam().hidden.back())->IsMarked() ==
           GetParam().hidden.empty();
  }, kDeadline));
  Flush();
  for (int16 c = 0; c < 16; c++) {
    const bool hidden = std::count(GetParam().hidden.begin(), GetParam().hidden.end(), c) > 0;
    EXPECT_EQ(win->ViewMenu()->ItemAt(c)->IsMarked(), !hidden) << c;
  }
  EXPECT_EQ(win->HideAllItem()->IsEnabled(), GetParam().hideAll);
  EXPECT_EQ(win->ShowAllItem()->IsEnabled(), GetParam().showAll);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ViewMenuTest,
    ::testing::Values(ViewCase{"NoneHidden", {}, true, false},
                      ViewCase{"SomeHidden", {2, 9, 15}, true, true},
                      ViewCase{"AllHidden", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Shortcuts, the pop-up menu and quitting ----

TEST_F(WindowTest, WindowShortcutsPostTheirCommandsWithoutTheMenu) {
  struct Case { Qt::Key key; uint32 what; bool toView; };
  const Case cases[] = {{Qt::Key_N, 'new', true}, {Qt::Key_S, 'save', true}, {Qt::Key_2, 'sava', true}};
  AnswerCancel();  // the view's own questions are not what this test is about
  for (const Case& c : cases) {
    // Qt's codes for letter keys equal the capital letters in ASCII, so char(Qt::Key_N) is 'N',
    // the form in which the window keeps its shortcuts.
    EXPECT_TRUE(win->HasShortcut(c.key == Qt::Key_2 ? '2' : char(c.key), B_COMMAND_KEY));
    const int before = ViewCount(c.what);
    QTest::keyClick(win->Widget(), c.key, Qt::ControlModifier);
    EXPECT_TRUE(run_loop_until([&] { return ViewCount(c.what) == before + 1; }, kDeadline)) << c.what;
  }
  // The Quit entry of the menu does show 'Q' (see kTree), but the window itself has no such
  // shortcut.
  EXPECT_FALSE(win->HasShortcut('Q', B_COMMAND_KEY));
  // Ctrl+O goes to the window, which shows the open panel.
  QTest::keyClick(win->Widget(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(run_loop_until([&] { return win->OpenPanel() != nullptr && win->OpenPanel()->IsShowing(); }, kDeadline));
  // The view must not see the command, because the window deals with it alone.
  EXPECT_EQ(ViewCount('open'), 0);
  win->OpenPanel()->Hide();
  if (win->SavePanel() != nullptr) win->SavePanel()->Hide();  // the untitled project asked for it
}

TEST_F(WindowTest, PopUpRequestOpensTheMainMenuAtTheWindowCorner) {
  win->PostMessage('pumr', win);
  ASSERT_TRUE(run_loop_until([] { return QApplication::activePopupWidget() != nullptr; }, kDeadline));
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->actions().size(), 6);
  EXPECT_EQ(popup->actions()[0]->text().toStdString(), "F) " + T("Menu_File"));
  popup->close();
  Flush();
}

TEST_F(WindowTest, ClosingHidesAndAsksTheApplicationWhichThenGetsAgreement) {
  // Earlier tests may have raised the counter already, so the expectation is relative.
  const int before = gApp->quitAsked;
  win->PostMessage(B_QUIT_REQUESTED, win);
  ASSERT_TRUE(run_loop_until([&] { return gApp->quitAsked == before + 1; }, kDeadline));
  // The window is hidden even though TestApp refused to quit.
  EXPECT_TRUE(win->IsHidden());
  win->Lock();
  EXPECT_TRUE(win->QuitRequested());  // no current message: the application is asking
  win->Unlock();
  run_loop_until([&] { return gApp->quitAsked == before + 2; }, kDeadline);
}

TEST_F(WindowTest, QuitKeepsFrameRecentListAndTheSavePanelsFolder) {
  // These files do not exist. The list keeps and restores them all the same, so the test needs no
  // projects on disk.
  win->MRUF().AddMRUF("/old/a.kvop");
  win->MRUF().AddMRUF("/old/b.kvop");
  win->PostMessage('open', win);
  Flush();
  // The two panels get different folders, since otherwise the check below could not tell whose
  // folder was remembered.
  win->OpenPanel()->SetPanelDirectory(dir.c_str());
  win->PostMessage('sspr', win);
  Flush();
  win->SavePanel()->SetPanelDirectory((dir / "sub").c_str());
  win->OpenPanel()->Hide();
  win->SavePanel()->Hide();
  // Read before Close(), after which win is null.
  const BRect frame = win->Frame();
  Close();
  EXPECT_EQ(gExitState.WinFrame(), frame);
  EXPECT_EQ(gExitState.PanelFolder().Path(), (dir / "sub").string());  // the save panel wins

  Open();  // the list comes back from its archive, newest first
  EXPECT_EQ(Recent(), (std::vector<std::string>{"/old/b.kvop", "/old/a.kvop"}));
  EXPECT_STREQ(win->MRUPMenu()->ItemAt(0)->Label(), "1) b.kvop");
}

TEST_F(WindowTest, TakesTheViewsSizeAndTheLocalisedTaskListTitle) {
  EXPECT_EQ(win->Frame().LeftTop(), BPoint(40, 50));
  EXPECT_EQ(win->Bounds().right, win->MainView()->Frame().right);
  EXPECT_EQ(win->Bounds().bottom, win->MainView()->Frame().bottom);
  EXPECT_EQ(win->CurrentFocus(), win->MainView());
  EXPECT_EQ(TKalvoWin::DeskBarTitle(), T("App_Name"));
  EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), T("App_Name"));
  EXPECT_TRUE(win->Flags() & B_NOT_RESIZABLE);
  // A long localised name is kept whole.
  TLLT longName = english();
  const std::string name(300, 'K');
  // Replaces the whole table, not just one text. The English one waits in longName, despite its
  // name, and comes back at the end.
  gLLT = TLLT();
  std::ofstream(dir / "Long.llt") << "[ Informations ]\nHeader=LLT File Format 100\n[ Data ]\nApp_Name=" << name << "\n";
  ASSERT_EQ(gLLT.Load((dir / "Long.llt").c_str()), 0);
  // The call is made from the test and not from within the window's own message handling, so it
  // has to take the lock itself.
  win->Lock();
  EXPECT_TRUE(win->SetDeskBarTitle());
  win->Unlock();
  EXPECT_EQ(TKalvoWin::DeskBarTitle(), name);
  gLLT = longName;
}

// ---- Panels ----

TEST_F(WindowTest, SavePanelResultAddsTheProjectPathAndGoesOnToTheView) {
  // Has to come before the panel is first asked for, because that is when it takes its starting
  // folder. entry_ref wants the parent and the leaf name, so dir is split in two.
  gExitState.SetPanelFolder(entry_ref(dir.parent_path().string(), dir.filename().string()));
  win->PostMessage('sspr', win);
  Flush();
  BFilePanel* save = win->SavePanel();
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->IsShowing());
  entry_ref shown;
  save->GetPanelDirectory(&shown);
  EXPECT_EQ(shown.Path(), dir.string());  // the folder remembered at the last exit
  EXPECT_EQ(save->Dialog()->windowTitle().toStdString(), T("Save_Panel_Title") + " - " + T("App_Name"));
  QStringList buttons;
  for (QAbstractButton* b : save->Dialog()->findChild<QDialogButtonBox*>()->buttons()) buttons << b->text();
  EXPECT_TRUE(buttons.contains(QString::fromStdString(T("File_Panel_Button_Save")))) << buttons.join("|").toStdString();
  EXPECT_TRUE(buttons.contains(QString::fromStdString(T("File_Panel_Button_Cancel"))));

  struct Case { const char* typed; const char* added; };
  // A name without an extension gets ".kvop"; one that already has an extension, such as
  // "song.mid", is kept as typed.
  for (const Case& c : {Case{"song", "song.kvop"}, Case{"song.mid", "song.mid"}}) {
    // The first round uses the panel opened above. Accepting it hides the panel, so the second
    // round asks for it again and can check that its priority goes back up.
    if (!save->IsShowing()) {
      win->PostMessage('sspr', win);
      Flush();
      EXPECT_EQ(save->Window()->Priority(), B_DISPLAY_PRIORITY);  // shown again
    }
    // Typed into the name field, as the user would.
    auto* name = save->Dialog()->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(c.typed);
    // QFileDialog makes accept() protected, while QDialog has it public. The call through the base
    // still reaches the file dialog's own version, as a press on its button would.
    static_cast<QDialog*>(save->Dialog())->accept();
    ASSERT_TRUE(run_loop_until([&] { return !Recent().empty() && Recent()[0] == (dir / c.added).string(); }, kDeadline)) << c.typed;
    EXPECT_EQ(save->Window()->Priority(), B_LOW_PRIORITY);
    EXPECT_STREQ(win->MRUPMenu()->ItemAt(0)->Label(), (std::string("1) ") + c.added).c_str());
    // The recent entries take the first places, then comes the separator, then Delete all history.
    // With one entry that is index 2.
    EXPECT_TRUE(win->MRUPMenu()->ItemAt(win->MRUF().CountMRUFs() + 1)->IsEnabled());
  }
  EXPECT_EQ(ViewCount(B_SAVE_REQUESTED), 2);

  // The open panel made after the save starts in the folder just used.
  fs::create_directories(dir / "sub");
  win->PostMessage('open', win);
  Flush();
  entry_ref openDir;
  win->OpenPanel()->GetPanelDirectory(&openDir);
  EXPECT_EQ(openDir.Path(), dir.string());
  win->OpenPanel()->Hide();
}

// The panel asks before a save replaces a project, also when the name typed gets ".kvop"
// added; Cancel keeps the old file and leaves the panel open.
TEST_F(WindowTest, SavePanelAsksBeforeReplacingAProject) {
  gExitState.SetPanelFolder(entry_ref(dir.parent_path().string(), dir.filename().string()));
  // Typed with or without the extension, all four rounds aim at the same song.kvop.
  struct Case { const char* typed; bool replace; } cases[] = {
      {"song.kvop", false}, {"song.kvop", true}, {"song", false}, {"song", true}};
  // A running total, because the view's log is not emptied between rounds.
  int saves = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.replace ? ", replace" : ", cancel"));
    const fs::path song = MakeFile("song.kvop", "old");
    // Return accepts the replacement and Escape declines it. Either call sets "asked" back to 0,
    // so the check for exactly one question holds for each round alone.
    if (c.replace) AnswerWith(Qt::Key_Return, "\r");
    else AnswerCancel();
    win->PostMessage('sspr', win);
    Flush();
    BFilePanel* save = win->SavePanel();
    ASSERT_NE(save, nullptr);
    save->Dialog()->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
    static_cast<QDialog*>(save->Dialog())->accept();
    Flush();
    EXPECT_EQ(asked, 1);
    EXPECT_NE(question.find("song.kvop"), std::string::npos) << question;
    std::ifstream in(song);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.replace) {
      saves++;
      // rfind with position 0 tests for a prefix: the file now begins with the project header, so
      // "old" was really replaced.
      EXPECT_EQ(text.rfind("KalvoProj$1", 0), 0u) << text;
      EXPECT_EQ(Recent(), std::vector<std::string>{song.string()});
      EXPECT_FALSE(save->IsShowing());
    } else {
      EXPECT_EQ(text, "old");
      EXPECT_TRUE(save->IsShowing());
      // After a cancel the panel stays open, and it is put away here so that the next round starts
      // from the same state.
      save->Hide();
    }
    EXPECT_EQ(ViewCount(B_SAVE_REQUESTED), saves);
  }
}

TEST_F(WindowTest, OpenPanelOpensOnlyTheFirstChoiceAndCancelLowersItsPriority) {
  for (const char* name : {"a.kvop", "b.kvop", "c.kvop"}) MakeFile(name);
  gExitState.SetPanelFolder(entry_ref(dir.parent_path().string(), dir.filename().string()));
  win->PostMessage('open', win);
  Flush();
  BFilePanel* open = win->OpenPanel();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->Dialog()->windowTitle().toStdString(), T("Open_Panel_Title") + " - " + T("App_Name"));
  // The dialog lists the folder in the background and accepts only files it has listed.
  auto* model = open->Dialog()->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString folder = QString::fromStdString(dir.string());
  // Four rows: the three projects and the folder "sub" made by SetUp.
  ASSERT_TRUE(run_loop_until([&] { return model->rowCount(model->index(folder)) >= 4; }, kDeadline));
  auto* names = open->Dialog()->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(names, nullptr);
  // Several quoted names in the field are how Qt's file dialog takes a multiple selection.
  names->setText("\"a.kvop\" \"b.kvop\" \"c.kvop\"");
  static_cast<QDialog*>(open->Dialog())->accept();
  ASSERT_TRUE(run_loop_until([&] { return ViewCount(B_REFS_RECEIVED) == 1; }, kDeadline));
  Flush();
  ASSERT_EQ(Recent().size(), 1u);
  // Checks the folder only, so the test does not depend on which of the three names the dialog
  // reports first.
  EXPECT_EQ(fs::path(Recent()[0]).parent_path(), dir);
  EXPECT_EQ(open->Window()->Priority(), B_LOW_PRIORITY);
  EXPECT_EQ(asked, 0);  // our own panel: no question

  win->PostMessage('open', win);
  Flush();
  EXPECT_EQ(open->Window()->Priority(), B_DISPLAY_PRIORITY);
  open->Dialog()->reject();
  ASSERT_TRUE(run_loop_until([&] { return open->Window()->Priority() == B_LOW_PRIORITY; }, kDeadline));
  EXPECT_EQ(ViewCount(B_REFS_RECEIVED), 1);
  // A cancel without its panel, or naming something else, changes nothing.
  win->PostMessage('open', win);
  Flush();
  BMessage stray(B_CANCEL);
  // The message's own address is no panel's, so this cancel names a source the window cannot
  // match.
  stray.AddPointer("source", &stray);
  win->PostMessage(&stray, win);
  win->PostMessage(B_CANCEL, win);
  Flush();
  EXPECT_EQ(open->Window()->Priority(), B_DISPLAY_PRIORITY);
  open->Hide();
}

// ---- References that arrive otherwise: drops, language files, other programs ----

BMessage dropped_refs(const fs::path& file) {
  BMessage drop(B_SIMPLE_DATA);
  entry_ref ref(file.parent_path().string(), file.filename().string());
  drop.AddRef("refs", &ref);
  return drop;
}

// Goes through Qt's own events, so the whole way from the widget to the window is covered. No drag
// was started in this program, so the drop counts as one from outside. The enter event comes
// first, as in a real drag. The events do not own the data, which is deleted once both have been
// delivered.
void drop_on(BWindow* window, const fs::path& file) {
  QMimeData* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
  QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(window->Widget(), &enter);
  QDropEvent drop(QPointF(20, 40), Qt::CopyAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(window->Widget(), &drop);
  delete data;
}

TEST_F(WindowTest, DropFromAnotherProgramAsksFirstAndCancelChangesNothing) {
  const fs::path song = MakeFile("dropped.kvop");
  AnswerCancel();
  drop_on(win, song);
  Flush();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(question, T("Ask_Drop_Proj"));
  EXPECT_TRUE(Recent().empty());
  EXPECT_EQ(ViewCount(B_REFS_RECEIVED), 0);

  // Control held during a drop does not make it a deletion: it still asks, and Yes opens.
  kalvo_testing::hold_modifiers(B_CONTROL_KEY);
  AnswerYes();
  drop_on(win, song);
  ASSERT_TRUE(run_loop_until([&] { return ViewCount(B_REFS_RECEIVED) == 1; }, kDeadline));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Recent(), std::vector<std::string>{song.string()});

  // With the no-confirm preference it opens without a question.
  gPref.SetNoConfirm(true);
  kalvo_testing::hold_modifiers(0);
  // Any question would now be answered with Cancel and the project would not open, so its arrival
  // at the view shows that none was asked.
  AnswerCancel();
  drop_on(win, MakeFile("second.kvop"));
  ASSERT_TRUE(run_loop_until([&] { return ViewCount(B_REFS_RECEIVED) == 2; }, kDeadline));
  EXPECT_EQ(asked, 0);
}

TEST_F(WindowTest, DropsThatAreNotFilesFromAnotherProgramAreLeftAlone) {
  struct Case { const char* name; bool dropped; bool remote; bool refs; };
  // Each case lacks exactly one of the three conditions: being dropped, coming from another
  // program, or carrying references.
  const Case cases[] = {{"not dropped", false, true, true}, {"local", true, false, true}, {"no refs", true, true, false}};
  // Were a question asked by mistake, Yes would let the file open, and the checks below would
  // notice it.
  AnswerYes();
  for (const Case& c : cases) {
    BMessage drop = c.refs ? dropped_refs(MakeFile("x.kvop")) : BMessage(B_SIMPLE_DATA);
    if (c.dropped) BMessagePrivate::SetDropped(&drop, BPoint(5, 5), BPoint(0, 0));
    BMessagePrivate::SetRemote(&drop, c.remote);
    win->Lock();
    // Called directly because the test needs the return value: false means that the window did not
    // take the message as a project drop.
    EXPECT_FALSE(win->SimpleData(&drop)) << c.name;
    win->Unlock();
  }
  // A drop of a folder reached the window and was passed on; nothing else happened.
  Flush();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(ViewCount(B_REFS_RECEIVED), 0);
  EXPECT_TRUE(Recent().empty());
}

TEST_F(WindowTest, DroppedLanguageFileGoesToTheApplicationAndOpensNothing) {
  const fs::path lang = MakeFile("Mine.llt", "[Informations]\nHeader=LLT File Format 100\nLanguage=Mine\n");
  AnswerYes();
  drop_on(win, lang);
  ASSERT_TRUE(run_loop_until([&] { return !gApp->got.empty(); }, kDeadline));
  EXPECT_EQ(gApp->got[0].what, uint32(MSG_LANG_FILE_DROPPED));
  entry_ref ref;
  ASSERT_EQ(gApp->got[0].FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), lang.string());
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(Recent().empty());
  EXPECT_EQ(ViewCount(B_REFS_RECEIVED), 0);
}

TEST_F(WindowTest, FoldersDanglingLinksAndBadFilesGoOnToTheLoaderWithoutHarm) {
  // The name ends like a language file's, but a folder must not be passed to the application as
  // one; the empty list of its messages below confirms that.
  fs::create_directories(dir / "folder.llt");
  fs::create_symlink(dir / "gone.kvop", dir / "dangling.kvop");
  std::string binary(70000, '\0');
  // 7 is odd, so the pattern runs through all 256 byte values, zero included, before it repeats.
  for (size_t i = 0; i < binary.size(); i++) binary[i] = char(i * 7);
  MakeFile("binary.kvop", binary);
  for (const char* name : {"folder.llt", "dangling.kvop", "binary.kvop"}) PostRefs(dir / name);
  EXPECT_EQ(ViewCount(B_REFS_RECEIVED), 3);
  EXPECT_TRUE(gApp->got.empty());
  // A references message without "refs" is ignored.
  win->PostMessage(B_REFS_RECEIVED, win);
  Flush();
  EXPECT_EQ(ViewCount(B_REFS_RECEIVED), 3);
}

// ---- The recent-projects menu ----

TEST_F(WindowTest, RecentMenuEntriesAndDeleteAllHistory) {
  // Empty: the separator and a disabled Delete all history.
  ASSERT_EQ(win->MRUPMenu()->CountItems(), 2);
  EXPECT_FALSE(win->MRUPMenu()->ItemAt(1)->IsEnabled());

  // Two projects of the same name in different folders stay two entries, since the list goes by
  // the path while the label shows the name alone.
  fs::create_directories(dir / "other");
  PostRefs(MakeFile("same.kvop"));
  std::ofstream(dir / "other" / "same.kvop") << "x";
  PostRefs(dir / "other" / "same.kvop");
  PostRefs(MakeFile("third.kvop"));
  BMenu* menu = win->MRUPMenu();
  EXPECT_EQ(labels_of(menu), (std::vector<std::string>{"1) third.kvop", "2) same.kvop", "3) same.kvop", "",
                                                       "D) " + T("MItem_Del_All_MRUPs")}));
  EXPECT_TRUE(menu->ItemAt(4)->IsEnabled());
  BMenuItem* first = menu->ItemAt(0);
  EXPECT_EQ(first->Target(), win);
  EXPECT_EQ(first->Shortcut(), 0);
  entry_ref ref;
  ASSERT_EQ(first->Message()->FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref.Path(), (dir / "third.kvop").string());

  // Choosing an entry opens it and moves it to the front.
  ASSERT_EQ(menu->ItemAt(2)->Invoke(), B_OK);
  ASSERT_TRUE(run_loop_until([&] { return ViewCount(B_REFS_RECEIVED) == 4; }, kDeadline));
  Flush();
  EXPECT_EQ(Recent()[0], (dir / "same.kvop").string());

  // Delete all history: Cancel keeps the list, the second button clears it.
  AnswerCancel();
  win->PostMessage('damr', win);
  Flush();
  EXPECT_EQ(question, T("Ask_Del_All_MRUPs") + "\n\n" + T("Hint_How_To_Del_One_MRUP"));
  EXPECT_EQ(Recent().size(), 3u);
  // This box takes A for its second button, so AnswerYes() with its Y is not used here.
  AnswerWith(Qt::Key_A, "a");
  win->PostMessage('damr', win);
  Flush();
  EXPECT_TRUE(Recent().empty());
  ASSERT_EQ(win->MRUPMenu()->CountItems(), 2);
  EXPECT_FALSE(win->MRUPMenu()->ItemAt(1)->IsEnabled());
}

// A project in a linked folder is one recent entry whichever way it comes: the open panel
// in the linked folder, a drop from another program, references the application passes on
// (the command line), or its own entry; and deleting that entry leaves no other behind.
TEST_F(WindowTest, AProjectReachedThroughALinkedFolderIsOneRecentEntry) {
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  std::ofstream(dir / "real" / "song.kvop") << "x";
  // The form without links, which is the one the list is expected to hold whichever way the
  // project came.
  const std::string song = fs::canonical(dir / "real" / "song.kvop").string();
  const fs::path viaLink = dir / "linked" / "song.kvop";

  gExitState.SetPanelFolder(entry_ref(dir.string(), "linked"));
  win->PostMessage('open', win);
  Flush();
  BFilePanel* open = win->OpenPanel();
  ASSERT_NE(open, nullptr);
  auto* model = open->Dialog()->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString linked = QString::fromStdString((dir / "linked").string());
  ASSERT_TRUE(run_loop_until([&] { return model->rowCount(model->index(linked)) >= 1; }, kDeadline));
  open->Dialog()->findChild<QLineEdit*>("fileNameEdit")->setText("song.kvop");
  static_cast<QDialog*>(open->Dialog())->accept();
  ASSERT_TRUE(run_loop_until([&] { return ViewCount(B_REFS_RECEIVED) == 1; }, kDeadline));
  Flush();
  EXPECT_EQ(Recent(), std::vector<std::string>{song});

  AnswerYes();
  drop_on(win, viaLink);
  ASSERT_TRUE(run_loop_until([&] { return ViewCount(B_REFS_RECEIVED) == 2; }, kDeadline));
  // The third spelling, with a "." in the folder. The panel, the drop, this message and the
  // entry's own message make the four arrivals awaited below.
  PostRefs(dir / "linked" / "." / "song.kvop");
  ASSERT_EQ(win->MRUPMenu()->ItemAt(0)->Invoke(), B_OK);
  ASSERT_TRUE(run_loop_until([&] { return ViewCount(B_REFS_RECEIVED) == 4; }, kDeadline));
  Flush();
  EXPECT_EQ(Recent(), std::vector<std::string>{song});

  // The hook still answers Yes from the drop above, so the deletion goes through. An empty list
  // afterwards shows that no second spelling of the path was left in it.
  kalvo_testing::hold_modifiers(B_CONTROL_KEY);
  PostRefs(viaLink);
  EXPECT_TRUE(Recent().empty());
  ASSERT_EQ(win->MRUPMenu()->CountItems(), 2);
}

TEST_F(WindowTest, ControlHeldOnOwnReferencesOffersDeletionInsteadOfOpening) {
  const fs::path keep = MakeFile("keep.kvop");
  const fs::path drop = MakeFile("drop me.kvop");
  PostRefs(keep);
  PostRefs(drop);
  ASSERT_EQ(ViewCount(B_REFS_RECEIVED), 2);

  kalvo_testing::hold_modifiers(B_CONTROL_KEY);
  AnswerCancel();
  // Index 0 is the project opened last, "drop me.kvop".
  ASSERT_EQ(win->MRUPMenu()->ItemAt(0)->Invoke(), B_OK);
  Flush();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(question, mruf_delete_question(T("Ask_Del_One_MRUP"), "drop me.kvop"));
  EXPECT_EQ(Recent().size(), 2u);

  // The key that answered the box let Control go, as a person's would.
  kalvo_testing::hold_modifiers(B_CONTROL_KEY);
  AnswerYes();
  ASSERT_EQ(win->MRUPMenu()->ItemAt(0)->Invoke(), B_OK);
  Flush();
  EXPECT_EQ(Recent(), std::vector<std::string>{keep.string()});
  EXPECT_EQ(labels_of(win->MRUPMenu())[0], "1) keep.kvop");
  EXPECT_EQ(ViewCount(B_REFS_RECEIVED), 2);  // nothing was opened either way
}

TEST_F(WindowTest, DeletionQuestionFromALanguageFileIsNoFormat) {
  // A hostile or careless language text: printf directives stay literal, only the first
  // "%s" takes the name, and a huge text is cut without overflowing.
  TLLT saved = english();
  // Long enough to exceed the limit checked below. The first "%s" becomes "song.kvop", and
  // "%n%s%d" must come out unchanged.
  const std::string text = "Remove %s? %n%s%d " + std::string(5000, 'x');
  std::ofstream(dir / "Odd.llt") << "[ Informations ]\nHeader=LLT File Format 100\n[ Data ]\nAsk_Del_One_MRUP=" << text << "\n";
  ASSERT_EQ(gLLT.Load((dir / "Odd.llt").c_str()), 0);
  // Opened once without Control so that it is in the recent list; the same reference with Control
  // held then brings up the deletion question.
  PostRefs(MakeFile("song.kvop"));
  kalvo_testing::hold_modifiers(B_CONTROL_KEY);
  AnswerCancel();
  PostRefs(dir / "song.kvop");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(question.rfind("Remove song.kvop? %n%s%d xxx", 0), 0u) << question.substr(0, 60);
  EXPECT_LE(question.size(), 2047u);
  gLLT = saved;
}

// ---- Language change ----

TEST_F(WindowTest, LanguageChangeRelabelsMenusRecentEntriesAndPanels) {
  PostRefs(MakeFile("tune.kvop"));
  win->PostMessage('open', win);
  win->PostMessage('sspr', win);
  Flush();
  TLLT builtin;
  ASSERT_EQ(builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  // If both languages had the same text here, the comparisons below would pass without any
  // relabelling.
  ASSERT_NE(std::string(builtin.Text("Menu_File")), std::string(english().Text("Menu_File")));
  acquire_sem(gAppPrivacy.LangSem());
  gLLT = builtin;
  // While the semaphore is held elsewhere the window gives up the change rather than wait
  // on the thread every looper shares.
  const int held = ViewCount('_lgc');
  win->PostMessage('_lgc', win);
  ASSERT_TRUE(run_loop_until([&] { return ViewCount('_lgc') == held + 1; }, kDeadline));
  // gLLT already holds the new texts, so an English label proves that the menus were left as they
  // were.
  EXPECT_EQ(win->MainMenu()->ItemAt(0)->Label(), std::string("F) ") + english().Text("Menu_File"));
  release_sem(gAppPrivacy.LangSem());
  const int before = ViewCount('_lgc');
  win->PostMessage('_lgc', win);
  ASSERT_TRUE(run_loop_until([&] { return ViewCount('_lgc') == before + 1; }, kDeadline));
  EXPECT_EQ(win->MainMenu()->ItemAt(0)->Label(), "F) " + T("Menu_File"));
  EXPECT_EQ(win->ViewMenu()->ItemAt(0)->Label(), "1) " + T("MItem_Channel") + "1");
  EXPECT_STREQ(win->MRUPMenu()->ItemAt(0)->Label(), "1) tune.kvop");
  // One recent entry at 0 and the separator at 1 put Delete all history at 2.
  EXPECT_EQ(win->MRUPMenu()->ItemAt(2)->Label(), "D) " + T("MItem_Del_All_MRUPs"));
  EXPECT_TRUE(win->MRUPMenu()->ItemAt(2)->IsEnabled());
  EXPECT_EQ(win->OpenPanel()->Dialog()->windowTitle().toStdString(), T("Open_Panel_Title") + " - " + T("App_Name"));
  EXPECT_EQ(win->SavePanel()->Dialog()->windowTitle().toStdString(), T("Save_Panel_Title") + " - " + T("App_Name"));
  QStringList buttons;
  for (QAbstractButton* b : win->OpenPanel()->Dialog()->findChild<QDialogButtonBox*>()->buttons()) buttons << b->text();
  EXPECT_TRUE(buttons.contains(QString::fromStdString(T("File_Panel_Button_Open")))) << buttons.join("|").toStdString();
  win->OpenPanel()->Hide();
  win->SavePanel()->Hide();
  gLLT = english();
}

}  // namespace
