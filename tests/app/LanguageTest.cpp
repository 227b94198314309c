// Languages with the whole application on a private JACK server: the watch on the language
// folder and file, the reload and relabel chain ('_nlc' → 'plgc' → '_lgc') through the main
// window, its menus and rows, the JACK endpoints, the task-list title and the preferences
// window, dropped language files, and bad language files. The program folder is a private
// one whose Language folder the tests change.
#include <ChannelProtocol.h>
#include <Globals.h>
#include <DoubleAboutView.h>
#include <KORAboutWin.h>
#include <KalvoApp.h>
#include <LangInfoView.h>
#include <LangProtocol.h>
#include <NodeMonitorHandler.h>
#include <PrefView.h>
#include <PrefWin.h>

#include "AppTestSupport.h"
#include "Boxes.h"

#include <InstManageView.h>
#include <JackServer.h>
#include <KalvoTestLoop.h>
#include <KalvoView.h>
#include <TempFolder.h>
#include <MasterView.h>
#include <TrackView.h>

#include <Button.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MessageFilter.h>
#include <Node.h>
#include <NodeMonitor.h>
#include <PopUpMenu.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kDeadline = 5000000;
// How soon an edit on disk shows everywhere.
constexpr bigtime_t kLive = 1000000;
// A notice reaches the application within milliseconds of its change, and the watch's timer
// posts within milliseconds of its due time; this is room for either on a slow machine.
constexpr bigtime_t kSlack = 100000;

// When the application last had a notice of the watch.
class NoticeTime : public BMessageFilter {
 public:
  NoticeTime() : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE) {}
  filter_result Filter(BMessage* message, BHandler**) override {
    if (message->what == B_NODE_MONITOR) last = system_time();
    return B_DISPATCH_MESSAGE;
  }
  bigtime_t last = 0;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The shipped English with another name, application name and File menu.
std::string language(const std::string& name, const std::string& appName, const std::string& menuFile) {
  std::string text = read_text(fs::path(getenv("KALVO_SOURCE_DIR")) / "Language" / "English.llt");
  text = std::regex_replace(text, std::regex("\nLanguage = [^\n]*"), "\nLanguage = " + name);
  text = std::regex_replace(text, std::regex("\nApp_Name = [^\n]*"), "\nApp_Name = " + appName);
  return std::regex_replace(text, std::regex("\nMenu_File = [^\n]*"), "\nMenu_File = " + menuFile);
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    use_private_runtime_dir();
    folder = std::make_unique<kalvo_test::TempFolder>("kalvo-lang-app");
    home = folder->Path();
    ASSERT_FALSE(home.empty());
    use_home(home);
    widget_application("test_app_language");
    server = std::make_unique<kalvo_test::JackServer>(48000, 256);
    ASSERT_TRUE(server->Ok()) << server->Log();
    jack_status_t status;
    jack = jack_client_open("kalvo-lang-ports", JackNoStartServer, &status);
    ASSERT_NE(jack, nullptr);

    fs::create_directories(Folder());
    write_text(English(), language("English", "Vintaro Kalivox", "File"));
    gAppPrivacy.SetProgramFile((home / "prog" / "kalvo").c_str());
    boxes = std::make_unique<Boxes>();
    app = new TKalvoApp;
    ASSERT_NE(app->MainWin(), nullptr);
    ASSERT_TRUE(boxes->fTexts.empty()) << boxes->fTexts.front();
    notices = new NoticeTime;
    app->AddCommonFilter(notices);  // the application owns it
    app->BLooper::Run();
  }
  void TearDown() override {
    if (app != nullptr && app->MainWin() != nullptr && app->MainWin()->Lock()) app->MainWin()->Quit();
    delete app;
    boxes.reset();
    if (jack != nullptr) jack_client_close(jack);
    server.reset();
    folder.reset();
  }
  static fs::path Folder() { return home / "prog" / "Language"; }
  static fs::path English() { return Folder() / "English.llt"; }
  static fs::path UserFolder() { return home / ".local" / "share" / "KORVAL" / "VintaroKalivox" / "Language"; }

  static inline std::unique_ptr<kalvo_test::TempFolder> folder;
  static inline std::unique_ptr<kalvo_test::JackServer> server;
  static inline std::unique_ptr<Boxes> boxes;
  static inline fs::path home;
  static inline jack_client_t* jack = nullptr;
  static inline TKalvoApp* app = nullptr;
  static inline NoticeTime* notices = nullptr;
};

testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Environment);

class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Environment::app, nullptr);
    win = Environment::app->MainWin();
    ASSERT_NE(win, nullptr);
    win->Lock();
    fArrivals = new Arrivals(&winGot);
    win->AddFilter(fArrivals);
    win->Unlock();
    Environment::boxes->fTexts.clear();
  }
  void TearDown() override {
    if (Environment::app->MainWin() == nullptr) return;  // quit with its filter
    win->Lock();
    win->RemoveFilter(fArrivals);
    delete fArrivals;
    win->Unlock();
    // Every test ends in English, with the folder as it was.
    std::error_code ignored;
    if (!fs::is_directory(Environment::Folder())) fs::remove(Environment::Folder(), ignored);
    fs::create_directories(Environment::Folder());
    // Left alone when it is as it was: a write would only cost the watch's reload.
    const std::string english = language("English", "Vintaro Kalivox", "File");
    if (read_text(Environment::English()) != english) write_text(Environment::English(), english);
    Choose(Environment::English().string());
    ASSERT_TRUE(run_loop_until([&] { return AppName() == "Vintaro Kalivox" && Title() == "Vintaro Kalivox"; },
                               kDeadline)) << Title() << " " << (Shown().empty() ? "" : Shown().back());
    Settle();  // the watch's last notices
    Environment::boxes->fTexts.clear();
  }

  // Until what the watch and the chain make of the changes on disk so far is done: their
  // notices have come, the watch's message has gone SETTLE after the last, and the chain it
  // starts has run out. A second reload or alert can only come from these, so this is also how
  // long a test waits to show there is none.
  void Settle() const {
    const bigtime_t from = system_time();
    ASSERT_TRUE(run_loop_until([&] {
      const bigtime_t now = system_time();
      return now - from >= kSlack && now - Environment::notices->last >= TNodeMonitorHandler::SETTLE + kSlack &&
             Idle();
    }, kDeadline));
  }
  // Until the chain has run out, where nothing changed on disk since the last Settle.
  void Drain() const { ASSERT_TRUE(run_loop_until([] { return Idle(); }, kDeadline)); }
  // Each message of the chain is posted while the one before is handled, on this thread: it has
  // run out once every looper's queue is empty.
  static bool Idle() {
    for (int32 i = 0; i < BLooper::CountLoopers(); i++)
      if (BLooper::LooperAt(i)->CountQueuedMessages() != 0) return false;
    return true;
  }

  // What the program shows, each from where the user sees it.
  std::string Title() const { return win->Title(); }
  std::string MenuFile() const { return win->MainMenu()->ItemAt(0)->Label(); }
  std::string RowMenu() const { return win->MainView()->TrackView(0)->InstMenu()->ItemAt(0)->Label(); }
  static std::string AppName() { return gLLT.Text("App_Name"); }
  // The program's two JACK endpoints, by their short names.
  static std::vector<std::string> Ports() {
    std::vector<std::string> names;
    const std::string client = getenv("KALVO_JACK_CLIENT_NAME");
    const char** ports = jack_get_ports(Environment::jack, (client + ":").c_str(), nullptr, 0);
    for (int i = 0; ports != nullptr && ports[i] != nullptr; i++)
      names.push_back(std::string(ports[i]).substr(client.size() + 1));
    jack_free(ports);
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> PortsOf(const std::string& appName) {
    return {appName + " IN", appName + " OUT"};
  }
  // Relabelled everywhere with this application name and File menu text.
  bool Shows(const std::string& appName, const std::string& menuFile) const {
    return AppName() == appName && Title() == appName && TKalvoWin::DeskBarTitle() == appName &&
           MenuFile() == "F) " + menuFile && Ports() == PortsOf(appName);
  }
  // As the preferences dialog does: the choice, then 'plgc'.
  static void Choose(const std::string& file) {
    gPref.SetLanguageFile(file);
    Environment::app->PostMessage(MSG_PREF_LANGUAGE_CHANGED);
  }
  static const std::vector<std::string>& Shown() { return Environment::boxes->fTexts; }
  static std::string LoadAlert(const fs::path& file) {
    return "* Vintaro Kalivox *\n\nCan't load language file:\n" + file.string();
  }
  int Relabels() const { return int(std::count(winGot.begin(), winGot.end(), MSG_LANGUAGE_CHANGED)); }
  TPrefWin* OpenPrefs() {
    Environment::app->PostMessage(MSG_PREFS);
    run_loop_until([] {
      TPrefWin* w = Environment::app->PrefWin();
      return w != nullptr && !w->IsHidden();
    }, kDeadline);
    return Environment::app->PrefWin();
  }

  TKalvoWin* win = nullptr;
  std::vector<uint32> winGot;

 private:
  Arrivals* fArrivals = nullptr;
};

TEST_F(Languages, EditingTheChosenFileRelabelsEverythingAtOnceAndItsAttributesChangeNothing) {
  ASSERT_TRUE(Shows("Vintaro Kalivox", "File"));
  // Written in place, as an editor that keeps the file does.
  const bigtime_t start = system_time();
  write_text(Environment::English(), language("English", "Kalivox Edited", "Files"));
  EXPECT_TRUE(run_loop_until([&] { return Shows("Kalivox Edited", "Files"); }, kLive))
      << Title() << " / " << MenuFile() << " after " << (system_time() - start) / 1000 << " ms";
  run_loop_until([&] { return Shows("Kalivox Edited", "Files"); }, kDeadline);
  Settle();
  // One write is one reload, not one per notice.
  EXPECT_EQ(Relabels(), 1);

  winGot.clear();
  const bigtime_t before = Environment::notices->last;
  BNode file(Environment::English().c_str());
  ASSERT_EQ(file.WriteAttr("icon_place", B_STRING_TYPE, 0, "10,10", 6), 6);
  // The change was noticed, and came to nothing.
  EXPECT_TRUE(run_loop_until([&] { return Environment::notices->last != before; }, kDeadline));
  Settle();
  EXPECT_EQ(Relabels(), 0);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(Languages, DeletingTheChosenFileBringsTheLoadAlertAndLeavesNoLanguageMarked) {
  TPrefWin* prefs = OpenPrefs();
  ASSERT_NE(prefs, nullptr);
  ASSERT_EQ(prefs->InitCheck(), B_OK);
  fs::remove(Environment::English());
  ASSERT_TRUE(run_loop_until([&] { return !Shown().empty(); }, kDeadline));
  Settle();
  EXPECT_EQ(Shown(), std::vector<std::string>{LoadAlert(Environment::English())});
  EXPECT_TRUE(run_loop_until([&] { return MenuFile() == "F) ! ERROR !"; }, kDeadline));
  EXPECT_STREQ(prefs->Title(), "! ERROR !");
  EXPECT_EQ(prefs->PrefView()->MFieldLanguage()->Menu()->FindMarked(), nullptr);
  EXPECT_EQ(gPref.LanguageFile(), Environment::English().string());  // the choice stays
  prefs->PostMessage(B_QUIT_REQUESTED);  // the close box: hidden again
}

// The folder goes away and comes back with a language in it: the program sees it.
TEST_F(Languages, ALanguageFolderRemovedAndMadeAgainIsStillWatched) {
  fs::remove_all(Environment::Folder());
  ASSERT_TRUE(run_loop_until([&] { return !Shown().empty(); }, kDeadline));
  Settle();
  fs::create_directories(Environment::Folder());
  Settle();
  write_text(Environment::English(), language("English", "Kalivox Again", "File"));
  EXPECT_TRUE(run_loop_until([&] { return Shows("Kalivox Again", "File"); }, kDeadline)) << Title();
  // And it is watched as before: an edit shows too.
  write_text(Environment::English(), language("English", "Kalivox Later", "File"));
  EXPECT_TRUE(run_loop_until([&] { return Shows("Kalivox Later", "File"); }, kDeadline)) << Title();
}

// None of these is a language file: each chosen gives the load alert, and none is listed.
// A file whose keys are missing is one, and shows "! ERROR !" where its texts are missing.
TEST_F(Languages, BadLanguageFilesGiveTheAlertWhenChosenAndAreNeverListed) {
  const fs::path outside = Environment::home / "elsewhere";
  fs::create_directories(outside);
  std::string binary(4096, '\0');
  for (size_t i = 0; i < binary.size(); i++) binary[i] = char(i * 7 + 3);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"empty.llt", [](const fs::path& p) { write_text(p, ""); }},
      {"binary.llt", [&](const fs::path& p) { write_text(p, binary); }},
      {"enormous.llt",
       [](const fs::path& p) {
         std::string line = "Key = " + std::string(100, 'x') + "\n";
         std::ofstream out(p, std::ios::binary);
         out << "[Informations]\nHeader = LLT File Format 100\nLanguage = Enormous\n[Data]\n";
         for (int i = 0; i < 300000; i++) out << line;  // about 30 MB
       }},
      {"header.llt",
       [](const fs::path& p) { write_text(p, "[Informations]\nHeader = LLT File Format 200\nLanguage = Wrong\n"); }},
      {"unreadable.llt", [](const fs::path& p) { fs::create_directory(p); }},
      {"dangling.llt", [&](const fs::path& p) { fs::create_symlink(outside / "gone.llt", p); }},
  };
  TPrefWin* prefs = OpenPrefs();
  ASSERT_NE(prefs, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Environment::Folder() / c.name;
    c.make(file);
    // The new file reloads the language in use once; only then is it chosen.
    Settle();
    Environment::boxes->fTexts.clear();
    const bigtime_t start = system_time();
    Choose(file.string());
    ASSERT_TRUE(run_loop_until([&] { return !Shown().empty(); }, kDeadline));
    EXPECT_LT(system_time() - start, 2000000);  // never held up
    Drain();
    EXPECT_EQ(Shown(), std::vector<std::string>{LoadAlert(file)});
    EXPECT_TRUE(run_loop_until([&] { return MenuFile() == "F) ! ERROR !"; }, kDeadline));
  }
  prefs->PostMessage(MSG_NODE_LANGUAGE_CHANGED);
  // The window hands it on to its view in its own queue: empty, the list is made again.
  Drain();
  BMenu* menu = prefs->PrefView()->MFieldLanguage()->Menu();
  ASSERT_EQ(menu->CountItems(), 2);  // English and the built-in text
  EXPECT_STREQ(menu->ItemAt(0)->Label(), "English");

  // Keys missing: it loads; what it lacks reads "! ERROR !", what it has shows.
  const fs::path sparse = Environment::Folder() / "sparse.llt";
  write_text(sparse, "[Informations]\nHeader = LLT File Format 100\nLanguage = Sparse\n[Data]\nApp_Name = Sparse\n");
  Environment::boxes->fTexts.clear();
  Choose(sparse.string());
  EXPECT_TRUE(run_loop_until([&] { return Title() == "Sparse" && MenuFile() == "F) ! ERROR !"; }, kDeadline));
  EXPECT_EQ(Ports(), PortsOf("Sparse"));
  EXPECT_TRUE(Shown().empty());
  for (const Case& c : cases) fs::remove_all(Environment::Folder() / c.name);
  fs::remove(sparse);
  prefs->PostMessage(B_QUIT_REQUESTED);
}

// What a drop on the main window does, as a file manager drops (files from another program),
// seen in the language folder, the saved preferences and the window.
TEST_F(Languages, DroppedFilesAreCopiedInChosenAndSavedOrRefusedWithAReason) {
  const fs::path outside = Environment::home / "downloads";
  fs::create_directories(outside);
  const fs::path prefsFile = Environment::home / ".config" / "KORVAL" / "VintaroKalivox" / TPref::FILE_NAME;
  auto drop = [this](const fs::path& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(win->Widget(), &enter);
    QDropEvent dropped(QPointF(20, 40), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(win->Widget(), &dropped);
  };
  auto saved = [&] {
    TPref read;
    BEntry entry(prefsFile.c_str());
    return read.Load(entry) ? read.LanguageFile() : std::string("(none)");
  };
  struct Case {
    const char* name;
    fs::path source;
    std::string text;        // what is dropped
    fs::path copy;           // where it should land
    std::string appName;     // the name then shown
  } cases[] = {
      {"a file from elsewhere", outside / "Deutsch.llt", language("Deutsch", "Kalivox DE", "Datei"),
       Environment::Folder() / "Deutsch.llt", "Kalivox DE"},
      {"the same name again, another text", outside / "Deutsch.llt",
       language("Deutsch", "Kalivox DE 2", "Datei"), Environment::Folder() / "Deutsch.llt", "Kalivox DE 2"},
      {"a name without llt", outside / "Français.txt", language("Français", "Kalivox FR", "Fichier"),
       Environment::Folder() / "Français.txt.llt", "Kalivox FR"},
      {"a file of the folder itself", Environment::English(), language("English", "Kalivox Self", "File"),
       Environment::English(), "Kalivox Self"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(c.source, c.text);
    drop(c.source);
    EXPECT_TRUE(run_loop_until([&] { return Title() == c.appName; }, kDeadline)) << Title();
    EXPECT_EQ(read_text(c.copy), c.text);
    EXPECT_EQ(gPref.LanguageFile(), c.copy.string());
    EXPECT_EQ(saved(), c.copy.string());
    EXPECT_EQ(Ports(), PortsOf(c.appName));
    EXPECT_TRUE(Shown().empty()) << Shown().front();
  }

  // Refused: the language stays as it was, nothing is saved, and a box says why.
  const std::string before = gPref.LanguageFile();
  // A name the file system takes, but that does not fit in the folder's path.
  const fs::path longName = outside / (std::string(250, 'l') + ".llt");
  write_text(longName, language("Long", "Kalivox Long", "File"));
  const fs::path blocked = outside / "Blocked.llt";
  write_text(blocked, language("Blocked", "Kalivox Blocked", "File"));
  struct Refusal {
    const char* name;
    fs::path source;
    std::function<void()> before, after;
    const char* reason;
  } refusals[] = {
      {"a destination path too long", longName, [] {}, [] {}, "File name too long"},
      // Neither the program's folder nor the user's own can be made.
      {"folders that cannot be made", blocked,
       [] {
         fs::rename(Environment::Folder(), Environment::home / "prog" / "Language.away");
         write_text(Environment::Folder(), "a file where the folder should be");
         fs::create_directories(Environment::UserFolder().parent_path());
         write_text(Environment::UserFolder(), "a file where the folder should be");
       },
       [] {
         fs::remove(Environment::Folder());
         fs::remove(Environment::UserFolder());
         fs::rename(Environment::home / "prog" / "Language.away", Environment::Folder());
       },
       "Not a directory"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    r.before();
    Settle();  // what the watch makes of the change comes first
    Environment::boxes->fTexts.clear();
    // In whatever language is loaded now: without its folder, none.
    const std::string copyFailed = std::string(gLLT.Text("Alert_Caption")) + "\n\n" +
                                   gLLT.Text("Err_Cannot_Copy_Lang_File");
    drop(r.source);
    ASSERT_TRUE(run_loop_until([&] { return !Shown().empty(); }, kDeadline));
    Drain();  // a refused drop writes nothing
    ASSERT_EQ(Shown().size(), 1u) << Shown().back();
    // The dropped file's path follows (cut in the middle when it is very long), then why.
    EXPECT_EQ(Shown()[0].rfind(copyFailed + r.source.string().substr(0, 40), 0), 0u) << Shown()[0];
    if (r.reason != nullptr) { EXPECT_NE(Shown()[0].find(r.reason), std::string::npos) << Shown()[0]; }
    r.after();
    EXPECT_EQ(gPref.LanguageFile(), before);
    EXPECT_EQ(saved(), before);
    EXPECT_TRUE(run_loop_until([&] { return Title() == "Kalivox Self"; }, kDeadline)) << Title();
    Settle();
  }
  fs::remove(Environment::Folder() / "Deutsch.llt");
  fs::remove(Environment::Folder() / "Français.txt.llt");
  fs::remove(prefsFile);
}

// A system install: the program's language folder cannot be written, so a drop lands in the
// user's own folder, which both windows list beside the program's and which is watched.
TEST_F(Languages, AReadOnlyProgramFolderSendsDropsToTheUsersOwnFolderListedAndWatched) {
  const fs::path outside = Environment::home / "downloads";
  fs::create_directories(outside);
  const fs::path source = outside / "Deutsch.llt";
  const std::string german = language("Deutsch", "Kalivox DE", "Datei");
  write_text(source, german);
  // Root writes through permissions. A copy onto a folder goes inside it, so a folder in the
  // folder of the same name is what blocks root.
  if (geteuid() == 0) fs::create_directories(Environment::Folder() / "Deutsch.llt" / "Deutsch.llt");
  fs::permissions(Environment::Folder(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  struct Restore {
    ~Restore() {
      std::error_code e;
      fs::permissions(Environment::Folder(), fs::perms::owner_write, fs::perm_options::add, e);
      fs::remove_all(Environment::Folder() / "Deutsch.llt", e);
      fs::remove_all(Environment::UserFolder(), e);
      fs::remove(Environment::home / ".config" / "KORVAL" / "VintaroKalivox" / TPref::FILE_NAME, e);
    }
  } restore;

  TPrefWin* prefs = OpenPrefs();
  ASSERT_NE(prefs, nullptr);
  Environment::app->PostMessage(B_ABOUT_REQUESTED);
  auto listed = [](const korval::TLangList& list) {
    std::vector<std::string> names;
    for (const auto& [name, path] : list) names.push_back(name + (path.empty() ? "" : " " + path));
    return names;
  };
  auto prefsListed = [&] {
    korval::TLangList list;
    BMenu* menu = prefs->PrefView()->MFieldLanguage()->Menu();
    for (int32 i = 0; i < menu->CountItems(); i++) {
      const char* path = "";
      menu->ItemAt(i)->Message()->FindString(TPrefView::LANG_FILE_FIELD, &path);
      list[menu->ItemAt(i)->Label()] = path;
    }
    return listed(list);
  };
  auto aboutListed = [&] {
    TKORAboutWin* about = Environment::app->AboutWin();
    auto* view = about != nullptr ? dynamic_cast<TDoubleAboutView*>(about->AboutView()) : nullptr;
    if (view == nullptr || !about->Lock()) return std::vector<std::string>{};
    view->LangInfo()->SetMField();  // as the page does when shown
    std::vector<std::string> names = listed(view->LangInfo()->LangList());
    about->Unlock();
    return names;
  };

  Environment::boxes->fTexts.clear();
  {
    BMessage dropped(MSG_LANG_FILE_DROPPED);
    entry_ref ref(outside.c_str(), "Deutsch.llt");
    dropped.AddRef("refs", &ref);
    Environment::app->PostMessage(&dropped);
  }
  const fs::path copy = Environment::UserFolder() / "Deutsch.llt";
  EXPECT_TRUE(run_loop_until([&] { return Shows("Kalivox DE", "Datei"); }, kDeadline)) << Title();
  EXPECT_EQ(read_text(copy), german);
  EXPECT_EQ(gPref.LanguageFile(), copy.string());
  EXPECT_TRUE(Shown().empty()) << Shown().front();

  TLLT builtin;
  ASSERT_EQ(builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  std::vector<std::string> both = {"Deutsch " + copy.string(), "English " + Environment::English().string(),
                                   builtin.LanguageName()};
  EXPECT_TRUE(run_loop_until([&] { return prefsListed() == both; }, kDeadline));
  EXPECT_EQ(prefsListed(), both);
  EXPECT_EQ(aboutListed(), both);

  // A file the user adds by hand shows in the list; an edit of the one in use relabels.
  const fs::path spanish = Environment::UserFolder() / "Español.llt";
  write_text(spanish, language("Español", "Kalivox ES", "Archivo"));
  both.insert(both.begin() + 2, "Español " + spanish.string());
  EXPECT_TRUE(run_loop_until([&] { return prefsListed() == both; }, kDeadline));
  EXPECT_EQ(prefsListed(), both);
  write_text(copy, language("Deutsch", "Kalivox DE 2", "Datei"));
  EXPECT_TRUE(run_loop_until([&] { return Shows("Kalivox DE 2", "Datei"); }, kDeadline)) << Title();
  EXPECT_TRUE(Shown().empty()) << Shown().front();
  // The drop became the dialog's state to return to: the user goes back to English through
  // it, before the user's folder goes, so its removal takes no language in use.
  if (TKORAboutWin* about = Environment::app->AboutWin()) about->PostMessage(B_QUIT_REQUESTED);
  ASSERT_NO_FATAL_FAILURE(choose_in_menu_field(prefs->PrefView()->MFieldLanguage(), "English"));
  EXPECT_TRUE(run_loop_until([&] { return Shows("Vintaro Kalivox", "File"); }, kDeadline)) << Title();
  click(prefs->PrefView()->ButtonOK());
  ASSERT_TRUE(run_loop_until([&] { return prefs->IsHidden(); }, kDeadline));
  Settle();
}

// Through the dialog as the user works it: the built-in Japanese relabels menus, rows and
// endpoints at once; Cancel goes back to English; OK keeps Japanese, which a later Cancel
// does not undo.
TEST_F(Languages, ThePreferencesWindowSwitchesTheWholeProgramAndCancelOrOkSettleIt) {
  TLLT builtin;
  ASSERT_EQ(builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  const std::string japaneseName = builtin.Text("App_Name");
  const std::string englishRow = RowMenu();
  TPrefWin* prefs = OpenPrefs();
  ASSERT_NE(prefs, nullptr);
  ASSERT_EQ(prefs->InitCheck(), B_OK);
  // Placed at the main window's left edge, 20 pixels below its top.
  EXPECT_EQ(prefs->Frame().left, win->Frame().left);
  EXPECT_EQ(prefs->Frame().top, win->Frame().top + 20);
  EXPECT_STREQ(prefs->Title(), gLLT.Text("Pref_Win_Title"));

  TPrefView* view = prefs->PrefView();
  auto choose = [&](const std::string& label) { choose_in_menu_field(view->MFieldLanguage(), label.c_str()); };
  auto japanese = [&] {
    return Shows(japaneseName, builtin.Text("Menu_File")) && RowMenu() != englishRow &&
           std::string(prefs->Title()) == builtin.Text("Pref_Win_Title") &&
           std::string(view->ButtonOK()->Label()) == builtin.Text("Button_OK");
  };

  ASSERT_NO_FATAL_FAILURE(choose(builtin.LanguageName()));
  EXPECT_TRUE(run_loop_until(japanese, kDeadline)) << Title() << " / " << MenuFile();
  EXPECT_EQ(RowMenu(), builtin.Text("GM_Voice_Group_Org"));
  click(view->ButtonCancel());
  EXPECT_TRUE(run_loop_until([&] { return Shows("Vintaro Kalivox", "File"); }, kDeadline)) << Title();
  EXPECT_EQ(RowMenu(), englishRow);

  prefs->Appear();
  ASSERT_NO_FATAL_FAILURE(choose(builtin.LanguageName()));
  ASSERT_TRUE(run_loop_until(japanese, kDeadline));
  click(view->ButtonOK());
  ASSERT_TRUE(run_loop_until([&] { return prefs->IsHidden(); }, kDeadline));
  prefs->Appear();
  // Shown, and what showing it posts handled: the state its Cancel returns to is taken then.
  ASSERT_TRUE(run_loop_until([&] { return !prefs->IsHidden() && prefs->CountQueuedMessages() == 0; }, kDeadline));
  click(view->ButtonCancel());
  Drain();
  EXPECT_TRUE(japanese());
  EXPECT_EQ(gPref.LanguageFile(), "");
  EXPECT_TRUE(Shown().empty());
}

// Last: the program ends here, with the preferences window open. The windows quit in order,
// nothing waits, and the main window's exit project is written.
TEST_F(Languages, QuitsWithThePreferencesWindowOpen) {
  TPrefWin* prefs = OpenPrefs();
  ASSERT_NE(prefs, nullptr);
  std::vector<std::string> gone;
  QObject::connect(prefs->Widget(), &QObject::destroyed, [&] { gone.push_back("preferences"); });
  QObject::connect(win->Widget(), &QObject::destroyed, [&] { gone.push_back("main"); });
  const fs::path settings = Environment::home / ".config" / "KORVAL" / "VintaroKalivox";
  fs::remove(settings / "Kalvo_ExitProj.kvop");
  win->PostMessage(B_QUIT_REQUESTED);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  watchdog.start(10000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(gone, (std::vector<std::string>{"preferences", "main"}));
  EXPECT_EQ(Environment::app->PrefWin(), nullptr);
  EXPECT_EQ(Environment::app->MainWin(), nullptr);
  EXPECT_TRUE(fs::exists(settings / "Kalvo_ExitProj.kvop"));
  win = nullptr;
}

}  // namespace
