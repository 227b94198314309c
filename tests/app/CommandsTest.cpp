// The application with its main window, on a private JACK server with the English texts: each
// application command and what it does where that shows (a box, the desktop's opener, the
// window's menus, the rows), the messages passed on to the window, and the quit sequence.
//
// The preferences and the about window are made on the first request and kept; the shared
// preferences open the common preferences window with the program's row.
#include <DoubleAboutView.h>
#include <Globals.h>
#include <KORAboutWin.h>
#include <KalvoApp.h>
#include <LangInfoView.h>
#include <PrefWin.h>

#include "AppTestSupport.h"
#include "Boxes.h"

#include <ChannelProtocol.h>
#include <FilterConsumer.h>
#include <IAPItem.h>
#include <IAPView.h>
#include <IAPWin.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <KalvoView.h>
#include <LangProtocol.h>
#include <OpenerOnPath.h>
#include <TempFolder.h>
#include <TrackView.h>

#include <FindDirectory.h>
#include <MenuItem.h>
#include <MessageFilter.h>
#include <Path.h>
#include <PopUpMenu.h>
#include <SystemUI.h>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kDeadline = 5000000;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool holds(const std::vector<uint32>& log, uint32 what) {
  return std::find(log.begin(), log.end(), what) != log.end();
}

// A JACK server, a private home with the program's language folder, an opener that only writes
// down what it was given, and the application with its main window for the whole program: the
// MIDI roster keeps its one client.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    use_private_runtime_dir();
    folder = std::make_unique<kalvo_test::TempFolder>("kalvo-cmd");
    home = folder->Path();
    ASSERT_FALSE(home.empty());
    use_home(home);
    widget_application("test_app_commands");
    server = std::make_unique<kalvo_test::JackServer>(48000, 256);
    ASSERT_TRUE(server->Ok()) << server->Log();

    fs::create_directories(home / "prog" / "Language");
    fs::copy_file(fs::path(getenv("KALVO_SOURCE_DIR")) / "Language" / "English.llt",
                  home / "prog" / "Language" / "English.llt");
    gAppPrivacy.SetProgramFile((home / "prog" / "kalvo").c_str());
    {
      std::ofstream script(Opener());
      script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Opened().string() << "'\n";
    }
    chmod(Opener().c_str(), 0700);
    UseOpener(true);

    boxes = std::make_unique<Boxes>();  // no box may wait for a person
    app = new TKalvoApp;
    ASSERT_NE(app->MainWin(), nullptr);
    ASSERT_TRUE(boxes->fTexts.empty()) << boxes->fTexts.front();
    app->BLooper::Run();  // dispatches on the loop the tests run, without exec()
  }
  void TearDown() override {
    if (app != nullptr && app->MainWin() != nullptr && app->MainWin()->Lock()) app->MainWin()->Quit();
    delete app;
    boxes.reset();
    server.reset();
    opener.reset();
    folder.reset();
  }
  static fs::path Opener() { return home / "opener"; }
  // Without it, the desktop has no opener at all.
  static void UseOpener(bool use) {
    opener.reset();  // first, so the new one starts from the real PATH
    opener = std::make_unique<kalvo_test::OpenerOnPath>(use ? Opener() : fs::path());
  }
  static fs::path Opened() { return home / "opened"; }

  static inline std::unique_ptr<kalvo_test::TempFolder> folder;
  static inline std::unique_ptr<kalvo_test::OpenerOnPath> opener;
  static inline std::unique_ptr<kalvo_test::JackServer> server;
  static inline std::unique_ptr<Boxes> boxes;
  static inline fs::path home;
  static inline TKalvoApp* app = nullptr;
};

testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment);

class AppCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Environment::app, nullptr);
    win = Environment::app->MainWin();
    ASSERT_NE(win, nullptr);
    Watch(win, new Arrivals(&winGot));
    Watch(win->MainView(), new Arrivals(&viewGot));
  }
  void TearDown() override {
    if (win == nullptr || Environment::app->MainWin() == nullptr) return;  // quit with its filters
    win->Lock();
    for (auto& [handler, filter] : fFilters) {
      handler->RemoveFilter(filter);
      delete filter;
    }
    win->Unlock();
  }
  void Watch(BHandler* handler, BMessageFilter* filter) {
    win->Lock();
    handler->AddFilter(filter);
    win->Unlock();
    fFilters.emplace_back(handler, filter);
  }
  void Clear() {
    Environment::boxes->fTexts.clear();
    Environment::boxes->fButtons.clear();
    fs::remove(Environment::Opened());
    winGot.clear();
    viewGot.clear();
  }
  static std::string Caption() { return std::string(gLLT.Text("Alert_Caption")) + "\n\n"; }
  static fs::path ProgramFolder() {
    BPath folder;
    return get_program_folder(&folder) == B_OK ? fs::path(folder.Path()) : fs::path();
  }

  TKalvoWin* win = nullptr;
  std::vector<uint32> winGot;
  std::vector<uint32> viewGot;

 private:
  std::vector<std::pair<BHandler*, BMessageFilter*>> fFilters;
};

TEST_F(AppCommands, EachCommandDoesWhatItShouldWithTheMainWindowThere) {
  const std::string helpPage = (ProgramFolder() / HELP_FILE).string();
  const std::string understood = " [U) " + std::string(gLLT.Text("Button_Understand")) + "]";
  const std::string ok = std::string(" [") + korval::kDefaultButton + "]";
  TLLT builtin;
  ASSERT_EQ(builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  ASSERT_NE(std::string(builtin.Text("Menu_File")), gLLT.Text("Menu_File"));
  const TLLT english = gLLT;
  TTrackView* row = win->MainView()->TrackView(3);
  const rgb_color dark = row->ViewColor();
  auto lit = [row, dark] { return row->ViewColor() != dark; };
  auto lightRow = [&] {
    BMessage sounding(MSG_NOTE_ON_STATE);
    sounding.AddInt16("Channel", 3);
    sounding.AddBool("TurnOn", true);
    win->PostMessage(&sounding, win->MainView());
    ASSERT_TRUE(run_loop_until(lit, kDeadline));
  };
  auto accKeyFormat = [](const char* format) {
    BMessage changed(IAP_VALUE_MSG);
    changed.AddString(IAP_SRC_ITEM, TIAPItemAccKeyFormat::NAME);
    changed.AddString(TIAPItemAccKeyFormat::NAME, format);
    changed.AddString(IAP_SRC_APP, "application/x-vnd.KORVAL-Other");
    return changed;
  };
  auto nothing = [] {};
  TKORAboutWin* about = nullptr;
  auto about_title = [&] { return about != nullptr ? std::string(about->Title()) : std::string(); };
  auto about_languages = [&] {
    std::vector<std::string> names;
    auto* view = about != nullptr ? dynamic_cast<TDoubleAboutView*>(about->AboutView()) : nullptr;
    if (view == nullptr) return names;
    for (const auto& [name, path] : view->LangInfo()->LangList()) names.push_back(name);
    return names;
  };

  struct Case {
    const char* name;
    BMessage message;
    std::function<void()> before;
    std::vector<std::string> boxes;  // the boxes shown, in order: text and [button]
    std::string opened;              // what the desktop's opener was given
    uint32 reachesWindow;            // a code the window itself receives, 0 for none
    uint32 reachesView;              // a code passed on to the main view, 0 for none
    std::function<bool()> shows;     // what else makes the command visible
    std::function<void()> after;
  } cases[] = {
      {"preferences", BMessage(MSG_PREFS), nothing, {}, "", 0, 0,
       [] {
         TPrefWin* prefs = Environment::app->PrefWin();
         return prefs != nullptr && prefs->InitCheck() == B_OK && !prefs->IsHidden();
       },
       [] { Environment::app->PrefWin()->PostMessage(B_QUIT_REQUESTED); }},
      // Opened 20 below the main window's top edge, at its left edge.
      {"shared preferences", BMessage(MSG_SHARED_PREFS), nothing, {}, "", 0, 0,
       [&] {
         TIAPWin* shared = gIAP.Window();
         return shared != nullptr && !shared->IsHidden() &&
                shared->View()->Row(TIAPItemAccKeyFormat::NAME) != nullptr &&
                shared->Frame().LeftTop() == win->Frame().LeftTop() + BPoint(0, 20);
       },
       nothing},
      // Made below the main window's top, titled and listing the program's languages.
      {"about", BMessage(B_ABOUT_REQUESTED), nothing, {}, "", 0, 0,
       [&] {
         about = Environment::app->AboutWin();
         return about != nullptr && !about->IsHidden() && about_title() == "About Vintaro Kalivox" &&
                about_languages() == std::vector<std::string>{"English", builtin.LanguageName()};
       },
       [&] { EXPECT_EQ(about->Frame().LeftTop(), win->Frame().LeftTop() + BPoint(0, 20)); }},
      // The second request brings the same window to the front, after the user hid it.
      {"about again", BMessage(B_ABOUT_REQUESTED), [&] { about->PostMessage(B_QUIT_REQUESTED); }, {},
       "", 0, 0, [&] { return Environment::app->AboutWin() == about && !about->IsHidden(); },
       [&] {
         const std::vector<BWindow*> windows = BWindow::AllWindows();
         EXPECT_EQ(std::count(windows.begin(), windows.end(), about), 1);
       }},
      {"help page beside the program", BMessage(MSG_HELP),
       [&] { std::ofstream(helpPage) << "<html></html>"; }, {}, helpPage, 0, 0, nullptr,
       [&] { fs::remove(helpPage); }},
      {"help page missing", BMessage(MSG_HELP), nothing,
       {Caption() + "ヘルプを表示できません：\n" + helpPage + ok}, "", 0, 0, nullptr, nothing},
      {"maker's web page", BMessage(MSG_AUTHOR_WEB), nothing, {}, AUTHOR_WEB_URL, 0, 0, nullptr, nothing},
      {"web page without an opener", BMessage(MSG_AUTHOR_WEB),
       [] { Environment::UseOpener(false); },
       {Caption() + "ページを表示できません：\n" + AUTHOR_WEB_URL + ok}, "", 0, 0, nullptr,
       [] { Environment::UseOpener(true); }},
      // The preferences window turns note-on flash off: the lit row goes dark.
      {"note-on flash off", BMessage(MSG_NOTE_ON_FLASH_CHANGED),
       [&] {
         lightRow();
         gPref.SetNoteOnFlash(false);
       },
       {}, "", MSG_NOTE_ON_FLASH_CHANGED, MSG_NOTE_ON_FLASH_CHANGED, [&] { return !lit(); },
       [] { gPref.SetNoteOnFlash(true); }},
      {"note-on flash on", BMessage(MSG_NOTE_ON_FLASH_CHANGED), lightRow, {}, "",
       MSG_NOTE_ON_FLASH_CHANGED, MSG_NOTE_ON_FLASH_CHANGED, lit, nothing},
      // A reloaded table (here the built-in text) relabels the window's menus and the about
      // window.
      {"language changed", BMessage(MSG_LANGUAGE_CHANGED), [&] { gLLT = builtin; }, {}, "",
       MSG_LANGUAGE_CHANGED, MSG_LANGUAGE_CHANGED,
       [&] {
         return win->MainMenu()->ItemAt(0)->Label() == "F) " + std::string(builtin.Text("Menu_File")) &&
                about_title() == "Vintaro Kalivoxのバージョン情報";
       },
       [&] {
         gLLT = english;
         Environment::app->PostMessage(MSG_LANGUAGE_CHANGED);
         EXPECT_TRUE(run_loop_until([&] { return about_title() == "About Vintaro Kalivox"; }, kDeadline));
       }},
      // Another application changed the shared accelerator format: the store takes it over
      // before the window rebuilds its labels from it.
      {"shared format changed", accKeyFormat("[a] "), nothing, {}, "", IAP_VALUE_MSG, 0,
       [&] {
         std::string format;
         gIAP.GetString(TIAPItemAccKeyFormat::NAME, &format);
         return format == "[a] " && win->MainMenu()->ItemAt(0)->Label() ==
                                        "[F] " + std::string(gLLT.Text("Menu_File"));
       },
       nothing},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    c.before();
    ASSERT_EQ(Environment::app->PostMessage(&c.message), B_OK);
    const std::string opened = c.opened.empty() ? "" : c.opened + "\n";
    const Boxes& shown = *Environment::boxes;
    auto done = [&] {
      return shown.fTexts.size() >= c.boxes.size() && read_text(Environment::Opened()) == opened &&
             (c.reachesWindow == 0 || holds(winGot, c.reachesWindow)) &&
             (c.reachesView == 0 || holds(viewGot, c.reachesView)) && (c.shows == nullptr || c.shows());
    };
    run_loop_until(done, kDeadline);
    run_loop_for(100000);  // nothing more comes
    std::vector<std::string> boxes;
    for (size_t i = 0; i < shown.fTexts.size(); i++)
      boxes.push_back(shown.fTexts[i] + " [" + shown.fButtons[i] + "]");
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(read_text(Environment::Opened()), opened);
    if (c.reachesWindow != 0) { EXPECT_TRUE(holds(winGot, c.reachesWindow)); }
    if (c.reachesView != 0) { EXPECT_TRUE(holds(viewGot, c.reachesView)); }
    if (c.shows != nullptr) { EXPECT_TRUE(c.shows()); }
    c.after();
  }
  BMessage back = accKeyFormat(TIAPItemAccKeyFormat::DEFAULT);
  Environment::app->PostMessage(&back);
  run_loop_for(100000);
}

TEST_F(AppCommands, PassedOnToAWindowAsACopyAndDroppedWithoutOne) {
  class Keep : public BMessageFilter {
   public:
    explicit Keep(std::vector<BMessage>* got) : BMessageFilter('tst1'), fGot(got) {}
    filter_result Filter(BMessage* m, BHandler**) override {
      fGot->push_back(*m);
      return B_SKIP_MESSAGE;
    }
    std::vector<BMessage>* fGot;
  };
  std::vector<BMessage> got;
  Watch(win, new Keep(&got));
  BMessage message('tst1');
  message.AddString("Text", "kept");
  Environment::app->TransferMessage(&message, win);
  Environment::app->TransferMessage(&message, nullptr);
  message.ReplaceString("Text", "changed after");  // what was passed on is a copy
  ASSERT_TRUE(run_loop_until([&] { return !got.empty(); }, kDeadline));
  run_loop_for(50000);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].GetString("Text", ""), "kept");
}

// Last: the program ends here. The Quit entry asks the window, which hides and hands the
// request to the application; the application's quit sequence then quits the about window and
// the main window (which keeps its frame and recent list, and the view its exit project) and
// ends the loop.
TEST_F(AppCommands, QuitEntryHidesTheWindowThenTheApplicationQuitsTheWindowsAndEndsTheLoop) {
  Clear();
  Environment::app->PostMessage(B_ABOUT_REQUESTED);
  ASSERT_TRUE(run_loop_until([] { return Environment::app->AboutWin() != nullptr &&
                                         !Environment::app->AboutWin()->IsHidden(); }, kDeadline));
  fs::path settings = Environment::home / ".config" / "KORVAL" / "VintaroKalivox";
  fs::remove(settings / TKalvoWin::MRUF_FILE_NAME);
  fs::remove(settings / "Kalvo_ExitProj.kvop");
  win->Lock();
  win->MoveTo(60, 70);
  const BRect frame = win->Frame();
  win->Unlock();
  std::vector<std::string> seen;
  class HideWatch : public QObject {
   public:
    explicit HideWatch(std::vector<std::string>* seen) : fSeen(seen) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Hide) fSeen->push_back("hidden");
      return false;
    }
    std::vector<std::string>* fSeen;
  } watch(&seen);
  win->Widget()->installEventFilter(&watch);
  QObject::connect(win->Widget(), &QObject::destroyed, &watch, [&] { seen.push_back("window gone"); });
  QObject::connect(Environment::app->AboutWin()->Widget(), &QObject::destroyed, &watch,
                   [&] { seen.push_back("about gone"); });

  win->PostMessage(B_QUIT_REQUESTED);
  QTimer watchdog;  // the loop never ended
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  watchdog.start(10000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Environment::app->MainWin(), nullptr);
  EXPECT_EQ(Environment::app->AboutWin(), nullptr);
  win = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "about gone", "window gone"}));
  // The common preferences window opened earlier went, and its port with it.
  EXPECT_EQ(gIAP.Window(), nullptr);
  EXPECT_LT(find_port(IAP_PORT_NAME), 0);
  EXPECT_EQ(gExitState.WinFrame(), frame);
  EXPECT_TRUE(fs::exists(settings / TKalvoWin::MRUF_FILE_NAME));
  EXPECT_TRUE(fs::exists(settings / "Kalvo_ExitProj.kvop"));
  EXPECT_TRUE(Environment::boxes->fTexts.empty());
}

}  // namespace
