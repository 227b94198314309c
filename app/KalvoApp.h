// TKalvoApp: the application object. It loads the chosen language, makes sure the JACK MIDI
// service answers, opens the main window at its saved place, registers the project type with
// the desktop, routes the application-level commands and takes the windows down in a fixed
// order at the end.
//
// Scripting requests ('PSET', channel/KalvoScripting.h) of other programs are taken here
// and carried out by the main view with the main window locked; each gets exactly one reply.
//
// Not here yet (their windows come later): the preferences ('pref'), shared preferences
// ('scpr') and about ('_ABR') windows answer with an alert that the window could not be made;
// dropped language files ('lgfd') are accepted and left unhandled.
#pragma once

#include <KORApp.h>
#include <KalvoWin.h>

#include <string>

class BBitmap;
class BWindow;

// The window's header names the menu commands ('pref', 'scpr', '_ipc', 'lgfd').
enum : uint32 {
  MSG_LANGUAGE_CHANGED = '_lgc',
  MSG_NODE_LANGUAGE_CHANGED = '_nlc',
  MSG_PREF_LANGUAGE_CHANGED = 'plgc',
  MSG_NOTE_ON_FLASH_CHANGED = 'pnfc',
};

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
  static void LoadLanguage();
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
