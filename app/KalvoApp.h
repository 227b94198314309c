// TKalvoApp: the application object. It loads the chosen language, makes sure the JACK MIDI
// service answers, opens the main window at its saved place, registers the project type with
// the desktop, routes the application-level commands and takes the windows down in a fixed
// order at the end.
//
// The program makes no preferences or about window: 'pref' answers with an alert that the
// window could not be made, '_ABR' with a box holding the name, version and rights line.
// 'scpr' opens the common preferences window shared with the maker's other applications. Scripting ('PSET') and dropped language files ('lgfd') are
// accepted and left unhandled.
#pragma once

#include <KORApp.h>
#include <KalvoWin.h>

#include <string>

class BBitmap;
class BWindow;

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

  void MessageReceived(BMessage* message) override;
  void Quit() override;
  bool QuitRequested() override;
  void ReadyToRun() override;
  void RefsReceived(BMessage* message) override;
  void AboutRequested() override;
  void MItemAuthorWebClicked() override;
  void MItemHelpClicked() override;

  // Posts a copy to target with the target locked; nothing for a null target.
  void TransferMessage(BMessage* message, BWindow* target);
  void MItemPrefsClicked();
  void MItemKORVALCommonPrefsClicked();
  void IAPChanged(BMessage* message);

  // Reloads gLLT from the chosen language file (a fixed English alert when it cannot).
  // False when the chosen file did not load: the alert has been shown, the table is empty
  // and the preference is as it was.
  static bool LoadLanguage();
  // At start: LoadLanguage, and when that fails the shipped English, else the built-in text.
  static void LoadStartLanguage();
  void PrefLanguageChanged();
  void NodeLanguageChanged();
  // Registers the project type unless this version did so already (the exit state's version).
  static void RegistProjMime();

 private:
  // The label of the one button of the program's alerts.
  static std::string UnderstandButton();
  void MissingWindowAlert();

  bool fRefsReceived = false;
  bool fRunable = true;
  TKalvoWin* fMainWin = nullptr;
  BWindow* fPrefWin = nullptr;
  BWindow* fAboutWin = nullptr;
};
