// The application shell: the project type on the desktop's databases, loading the chosen
// language, and a start without a JACK server.
#include <Globals.h>
#include <KalvoApp.h>
#include <ProjMime.h>
#include <IAPItem.h>

#include "Boxes.h"
#include "PrivateHome.h"

#include <KalvoTestLoop.h>

#include <Application.h>
#include <Bitmap.h>

#include <optional>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kalvo_mime::desktop_exec_argument;
using kalvo_mime::with_default_application;

// --- desktop entry and mimeapps.list ------------------------------------------------------

TEST(DesktopExec, EscapesEveryPathSoNothingActsAsCodeOrSeparator) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      // Quoted only when a character the key reserves is in it.
      {"/usr/bin/kalvo", "/usr/bin/kalvo"},
      {"/home/a b/kalvo", R"("/home/a b/kalvo")"},
      {"/opt/a;b/k", R"("/opt/a;b/k")"},
      {"/opt/~k/(1)", R"x("/opt/~k/(1)")x"},
      // Inside quotes ", `, $ and \ take a backslash; the entry's own escaping doubles it.
      {R"(/x/"q"/$HOME/`id`/k)", R"("/x/\\"q\\"/\\$HOME/\\`id\\`/k")"},
      {R"(/x\y)", R"("/x\\\\y")"},
      {"/x/100%/k", "/x/100%%/k"},
      {"/x/100% k", R"("/x/100%% k")"},
      {"/x/new\nline", ""},
      {"/x/tab\there", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_argument(c.path), c.exec) << c.path;
}

TEST(MimeApps, SetsTheDefaultAndKeepsEverythingElse) {
  const std::string type = "text/x-vnd.KORVAL-VintaroKalivox-Project";
  const std::string entry = type + "=k.desktop";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"no file", "", "[Default Applications]\n" + entry + "\n"},
      {"other sections only", "[Added Associations]\na/b=x.desktop\n",
       "[Added Associations]\na/b=x.desktop\n\n[Default Applications]\n" + entry + "\n"},
      {"added after the section's last entry",
       "[Default Applications]\na/b=x.desktop\n\n[Removed Associations]\nc/d=y.desktop\n",
       "[Default Applications]\na/b=x.desktop\n" + entry +
           "\n\n[Removed Associations]\nc/d=y.desktop\n"},
      {"an older choice replaced", "[Default Applications]\n" + type + "=old.desktop\na/b=x.desktop\n",
       "[Default Applications]\n" + entry + "\na/b=x.desktop\n"},
      {"same key elsewhere untouched", "[Added Associations]\n" + type + "=old.desktop\n",
       "[Added Associations]\n" + type + "=old.desktop\n\n[Default Applications]\n" + entry + "\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(with_default_application(c.before, type, "k.desktop"), c.after) << c.name;
}

// --- registration on the desktop's databases ----------------------------------------------

class ProjectType : public PrivateHome {
 protected:
  void SetUp() override {
    PrivateHome::SetUp();
    fData = fHome / ".local" / "share";
    setenv("XDG_DATA_HOME", fData.c_str(), 1);
  }
  fs::path DesktopFile() const { return fData / "applications" / kalvo_mime::DESKTOP_ID; }
  fs::path fData;
};

TEST_F(ProjectType, RegisteredWithGlobIconsAndTheProgramAsDefault) {
  ASSERT_TRUE(kalvo_mime::register_project_type("/opt/my programs/kalvo"));

  std::string package = Read(fData / "mime" / "packages" / "korval-vintarokalivox.xml");
  EXPECT_NE(package.find("type=\"text/x-vnd.KORVAL-VintaroKalivox-Project\""), std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.kvop\"/>"), std::string::npos);
  std::string desktop = Read(DesktopFile());
  EXPECT_NE(desktop.find("Exec=\"/opt/my programs/kalvo\" %F\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("MimeType=text/x-vnd.KORVAL-VintaroKalivox-Project;\n"), std::string::npos);
  EXPECT_NE(Read(fConfig / "mimeapps.list")
                .find("text/x-vnd.KORVAL-VintaroKalivox-Project=korval-vintarokalivox.desktop"),
            std::string::npos);
  for (const char* size : {"16x16", "32x32"}) {
    fs::path icon = fData / "icons" / "hicolor" / size / "mimetypes" /
                    (std::string(kalvo_mime::PROJ_ICON_NAME) + ".png");
    EXPECT_EQ(Read(icon).substr(1, 3), "PNG") << icon;
  }
  // The refreshed database itself knows the extension.
  if (access("/usr/bin/update-mime-database", X_OK) == 0) {
    EXPECT_NE(Read(fData / "mime" / "globs2").find("text/x-vnd.KORVAL-VintaroKalivox-Project:*.kvop"),
              std::string::npos);
  }
}

TEST_F(ProjectType, AProgramPathNoDesktopEntryCanCarryIsRefused) {
  EXPECT_FALSE(kalvo_mime::register_project_type("/opt/evil\nExec=/bin/sh"));
  EXPECT_FALSE(fs::exists(DesktopFile()));
}

// A program installed with its desktop files under <prefix>/share leaves the user's alone.
TEST_F(ProjectType, AProgramInstalledWithTheFilesWritesNone) {
  const fs::path prefix = fHome / "usr";
  ASSERT_TRUE(kalvo_mime::write_desktop_files(prefix / "share", (prefix / "bin" / "kalvo").string()));
  EXPECT_TRUE(kalvo_mime::register_project_type((prefix / "lib" / "kalvo" / "kalvo").string()));
  EXPECT_FALSE(fs::exists(DesktopFile()));
  EXPECT_FALSE(fs::exists(fConfig / "mimeapps.list"));
  // Elsewhere in the same tree it is a build of the user's own.
  EXPECT_TRUE(kalvo_mime::register_project_type((prefix / "build" / "kalvo").string()));
  EXPECT_TRUE(fs::exists(DesktopFile()));
}

TEST_F(ProjectType, OnlyAFirstStartOfThisVersionRegisters) {
  for (const char* version : {gAppVer, "Ver 3.42"}) {
    BMessage archive;
    archive.AddString("_Ver", version);
    gExitState = TExitState();
    gExitState.Unarchive(archive);
    TKalvoApp::RegistProjMime();
    EXPECT_EQ(fs::exists(DesktopFile()), std::string(version) != gAppVer) << version;
  }
}

// --- the chosen language ------------------------------------------------------------------

class Language : public PrivateHome {
 protected:
  void SetUp() override {
    PrivateHome::SetUp();
    ensure_qt_application();
    fs::create_directories(fHome / "prog" / "Language");
    fs::copy_file(fs::path(getenv("KALVO_SOURCE_DIR")) / "Language" / "English.llt",
                  fHome / "prog" / "Language" / "English.llt");
    gAppPrivacy.SetProgramFile((fHome / "prog" / "kalvo").c_str());
    gPref = TPref();
    gIAP.AddItem(new TIAPItemAccKeyFormat);  // as the application adds it, before the language
  }
};

// Whatever the preferences file holds, the start comes up with texts: the chosen language,
// else (after the alert) the shipped English, else the built-in text. A path that fails is
// kept as it was read, and starting never writes the file.
TEST_F(Language, EveryPreferencesFileStartsWithTexts) {
  const fs::path folder = fHome / "prog" / "Language";
  const std::string english = (folder / "English.llt").string();
  fs::create_symlink(fHome / "gone.llt", folder / "Gone.llt");
  // The alert shows about 120 bytes of each end, cut between characters.
  std::string tooLong = "/", shownLong = "/";
  for (int i = 0; i < 50000; i++) tooLong += "ä";
  tooLong += ".llt";
  for (int i = 0; i < 60; i++) shownLong += "ä";
  shownLong += "…";
  for (int i = 0; i < 58; i++) shownLong += "ä";
  shownLong += ".llt";
  TLLT builtin;
  ASSERT_EQ(builtin.Load(nullptr, TLLT::BUILTIN_TEXT_ID), 0);
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // the file's language path; none: no file at all
    std::string afterwards;             // the preference once started
    std::string alerted;                // the path the alert names; empty: no alert
    std::string language;               // the texts that came up
    bool englishShipped = true;
  } cases[] = {
      {"no file", std::nullopt, english, "", "English"},
      {"relative name", "English.llt", english, "", "English"},
      {"full path", english, english, "", "English"},
      {"empty", "", "", "", builtin.LanguageName()},
      {"dangling", "/nowhere/Missing.llt", "/nowhere/Missing.llt", "/nowhere/Missing.llt",
       "English"},
      {"dangling link", "Gone.llt", "Gone.llt", (folder / "Gone.llt").string(), "English"},
      // What the program used to store when started through a relative path.
      {"relative path", "build/bin/Language/English.llt", "build/bin/Language/English.llt",
       (folder / "build/bin/Language/English.llt").string(), "English"},
      {"absurdly long", tooLong, tooLong, shownLong, "English"},
      {"no English either", "Missing.llt", "Missing.llt", (folder / "Missing.llt").string(),
       builtin.LanguageName(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Settings() / TPref::FILE_NAME);
    if (c.stored) {
      gPref.SetLanguageFile(*c.stored);
      ASSERT_TRUE(save_pref(true));
    }
    const std::string file = Read(Settings() / TPref::FILE_NAME);
    if (!c.englishShipped) fs::rename(english, english + ".away");
    gPref = TPref();
    Boxes boxes;
    load_global();
    TKalvoApp::LoadStartLanguage();
    if (!c.englishShipped) fs::rename(english + ".away", english);

    EXPECT_EQ(gLLT.LanguageName(), c.language);
    EXPECT_STRNE(gLLT.Text("App_Name"), TLLT::MISSING_TEXT);
    EXPECT_EQ(gPref.LanguageFile(), c.afterwards);
    EXPECT_EQ(Read(Settings() / TPref::FILE_NAME), file);
    EXPECT_EQ(fs::exists(Settings() / TPref::FILE_NAME), c.stored.has_value());
    if (c.alerted.empty()) {
      EXPECT_TRUE(boxes.fTexts.empty());
      continue;
    }
    // Fixed English: no table was usable when it was shown.
    ASSERT_EQ(boxes.fTexts.size(), 1u);
    EXPECT_EQ(boxes.fTexts[0], "* Vintaro Kalivox *\n\nCan't load language file:\n" + c.alerted);
    EXPECT_EQ(boxes.fButtons[0], "U) Understand");
  }
}

// Changing language while running has no fallback: a file that fails leaves every text
// missing until another is chosen.
TEST_F(Language, AFileThatFailsWhileRunningLeavesTheTableEmpty) {
  Boxes boxes;
  gPref.SetLanguageFile("Missing.llt");
  EXPECT_FALSE(TKalvoApp::LoadLanguage());
  EXPECT_EQ(boxes.fTexts.size(), 1u);
  EXPECT_STREQ(gLLT.Text("App_Name"), TLLT::MISSING_TEXT);
  EXPECT_EQ(gPref.LanguageFile(), "Missing.llt");
}

// --- a start without the MIDI service -----------------------------------------------------

TEST_F(Language, WithoutJackOneAlertNoWindowAndNotRunnable) {
  use_private_runtime_dir();
  setenv("JACK_DEFAULT_SERVER", ("kalvo-none-" + std::to_string(getpid())).c_str(), 1);
  setenv("XDG_DATA_HOME", (fHome / ".local" / "share").c_str(), 1);
  gExitState = TExitState();
  Boxes boxes;
  auto* app = new TKalvoApp;
  EXPECT_FALSE(app->IsRunable());
  EXPECT_EQ(app->MainWin(), nullptr);
  ASSERT_EQ(boxes.fTexts.size(), 1u);
  EXPECT_EQ(boxes.fTexts[0], std::string("Vintaro Kalivox\n\n") + gLLT.Text("Err_Cannot_Use_IAMS"));
  EXPECT_EQ(boxes.fButtons[0], "U) Understood");

  // The icons the main view asks for are copied into its own bitmaps.
  BBitmap large(BRect(0, 0, 31, 31), B_CMAP8), mini(BRect(0, 0, 15, 15), B_CMAP8);
  std::vector<uint8> blank(static_cast<uint8*>(large.Bits()),
                           static_cast<uint8*>(large.Bits()) + large.BitsLength());
  get_icons(&large, &mini);
  EXPECT_NE(std::vector<uint8>(static_cast<uint8*>(large.Bits()),
                               static_cast<uint8*>(large.Bits()) + large.BitsLength()),
            blank);
  delete app;
}

}  // namespace
