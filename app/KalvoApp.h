// TKalvoApp: the application object. It loads the chosen language, makes sure the JACK MIDI
// service answers, opens the main window at its saved place, registers the project type with
// the desktop, routes the application-level commands and takes the windows down in a fixed
// order at the end.
//
// Languages: the language folder and the chosen file are watched ('_nlc'); a change reloads
// gLLT ('plgc') and announces it ('_lgc'), which every window relabels from. A language file
// dropped on the main window or given to the program ('lgfd') is copied into the language
// folder, chosen and saved.
//
// 'pref' and '_ABR' show the preferences and the about window, each made on the first request
// and kept. 'scpr' opens the common preferences window shared with the maker's other
// applications.
//
// Scripting requests ('PSET', channel/ChannelProtocol.h) of other programs are taken here
// and carried out by the main view with the main window locked; each gets exactly one reply.
#pragma once

#include <KORApp.h>
#include <KalvoWin.h>

#include <set>
#include <string>

class BBitmap;
class BWindow;
class TKORAboutWin;
class TNodeMonitorHandler;
class TPrefWin;

// The maker's web page (the Help menu's web page entry). A placeholder until the maker names one.
inline constexpr const char* AUTHOR_WEB_URL = "https://www.korval.example/";
// The help page, beside the program.
inline constexpr const char* HELP_FILE = "Kalvo.htm";

// Copies the program's 32 × 32 and 16 × 16 icons into the caller's bitmaps (small may be
// null); a bitmap of another size is left as it was.
void get_icons(BBitmap* large, BBitmap* small);

class TKalvoApp : public TKORApp {
 public:
  TKalvoApp();
  ~TKalvoApp() override;

  bool IsRunable() const { return fRunable; }
  TKalvoWin* MainWin() const { return fMainWin; }
  TKORAboutWin* AboutWin() const { return fAboutWin; }
  TPrefWin* PrefWin() const { return fPrefWin; }

  void MessageReceived(BMessage* message) override;
  // Takes the message itself when the property is exactly one of the scripting properties.
  BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 form,
                             const char* property) override;
  void Quit() override;
  bool QuitRequested() override;
  void ReadyToRun() override;
  void RefsReceived(BMessage* message) override;
  void AboutRequested() override;
  void MItemAuthorWebClicked() override;
  void MItemHelpClicked() override;
  // On '_lgc', before the windows hear of it: the about window's texts again, and the watch
  // moves to the file now chosen.
  void LanguageChanged(BMessage* message) override;

  // Posts a copy to target with the target locked; nothing for a null target.
  void TransferMessage(BMessage* message, BWindow* target);
  void MItemPrefsClicked();
  void MItemKORVALCommonPrefsClicked();
  void IAPChanged(BMessage* message);
  // Carries out a scripting request and answers it: the result code, or 0 when the main
  // window could not be locked (it is busy with a box of its own, or another thread held it
  // for SCRIPT_LOCK_TIMEOUT).
  void SetProperty(BMessage* message);
  static constexpr bigtime_t SCRIPT_LOCK_TIMEOUT = 2000000;

  // Reloads gLLT from the chosen language file (a fixed English alert when it cannot).
  // False when the chosen file did not load: the alert has been shown, the table is empty
  // and the preference is as it was.
  static bool LoadLanguage();
  // At start: LoadLanguage, and when that fails the shipped English, else the built-in text.
  static void LoadStartLanguage();
  void PrefLanguageChanged();
  void NodeLanguageChanged();
  // True when the file was copied in (or was there already), chosen and saved; otherwise a
  // box says why and the language stays as it was.
  bool LanguageFileDropped(BMessage* message);
  void SetNodeMonitorLanguage();
  // Registers the project type unless this version did so already (the exit state's version).
  static void RegistProjMime();

 private:
  // The label of the one button of the program's alerts.
  static std::string UnderstandButton();
  void MissingWindowAlert();
  // The name, version and rights line and the language table, which relabel the about window.
  void SetAboutInfo();
  // LoadLanguage without the box: false with the path that did not load.
  static bool ReloadLanguage(std::string* failed);
  static void LanguageLoadAlert(const std::string& path);
  // The preferences and the about window open 20 pixels below the main window's top.
  BRect DialogFrame() const;

  bool fRefsReceived = false;
  bool fRunable = true;
  TKalvoWin* fMainWin = nullptr;
  TNodeMonitorHandler* fNodeMonitorHandler = nullptr;
  // Watches a language folder's parent while the folder is missing, to see it made again.
  TNodeMonitorHandler* fFolderMadeHandler = nullptr;
  std::set<std::string> fMissingLangFolders;  // language folders last found missing
  TPrefWin* fPrefWin = nullptr;
  TKORAboutWin* fAboutWin = nullptr;
};
