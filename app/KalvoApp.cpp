#include "KalvoApp.h"

#include "DoubleAboutView.h"
#include "KORAboutWin.h"
#include "ProjMime.h"
#include "ShellEnv.h"

#include <ChannelProtocol.h>
#include <Globals.h>
#include <IAPItem.h>
#include <LangProtocol.h>
#include <SharedPrefsProtocol.h>
#include <SystemUI.h>
#include <TextUtils.h>
#include <ViewEnv.h>

#include <Bitmap.h>
#include <FindDirectory.h>
#include <MidiRoster.h>
#include <OS.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// A path too long to show whole keeps its two ends, cut between characters, so the alert
// stays on the screen with its button.
std::string shown_path(const std::string& path) {
  constexpr size_t END = 120;
  if (path.size() <= 2 * END + 3) return path;
  auto character_start = [&path](size_t at) {
    while (at < path.size() && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80) at++;
    return at;
  };
  return path.substr(0, character_start(END)) + "…" +
         path.substr(character_start(path.size() - END));
}

void copy_bits(const BBitmap* from, BBitmap* to) {
  if (from == nullptr || to == nullptr || from->Bounds() != to->Bounds()) return;
  to->SetBits(from->Bits(), from->BitsLength(), 0, from->ColorSpace());
}

}  // namespace

void get_icons(BBitmap* large, BBitmap* small) {
  BBitmap* bigIcon = nullptr;
  BBitmap* miniIcon = nullptr;
  korval::get_icons(large != nullptr ? &bigIcon : nullptr, small != nullptr ? &miniIcon : nullptr);
  std::unique_ptr<BBitmap> bigOwner(bigIcon), miniOwner(miniIcon);
  copy_bits(bigIcon, large);
  copy_bits(miniIcon, small);
}

TKalvoApp::TKalvoApp() : TKORApp(gAppSignature) {
  RegistProjMime();
  gIAP.SetAppSignatureRef(gAppSignature);
  gIAP.AddItem(new TIAPItemAccKeyFormat);
  LoadStartLanguage();
  fRefsReceived = false;
  fRunable = true;
  fPrefWin = nullptr;
  fAboutWin = nullptr;
  srand(unsigned(system_time()));

  if (BMidiRoster::MidiRoster() != nullptr) {
    install_shell_env();
    fMainWin = new TKalvoWin(gExitState.WinFrame());
    // Windows here have no built-in Command+Q, and the menu's Quit shortcut does not reach
    // the window because the pop-up menu is not attached to it.
    fMainWin->AddShortcut('Q', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED), this);
    fMainWin->Show();
  } else {
    korval::show_msg(gLLT.Text("Alert_Caption"), gLLT.Text("Err_Cannot_Use_IAMS"),
                     UnderstandButton().c_str(), B_WARNING_ALERT);
    fRunable = false;
  }
}

TKalvoApp::~TKalvoApp() = default;

std::string TKalvoApp::UnderstandButton() {
  std::string format;
  gIAP.GetString("AccKeyFormat", &format);
  return korval::merge_accelerator_key(format, "U", gLLT.Text("Button_Understand"));
}

bool TKalvoApp::LoadLanguage() {
  gLLT = TLLT();
  std::string file = gPref.LanguageFile();
  if (file.empty()) return gLLT.Load(nullptr, TLLT::BUILTIN_TEXT_ID) == 0;
  bool relative = file[0] != '/';
  if (relative) file = (std::filesystem::path(gAppPrivacy.LanguageFolder()) / file).string();
  if (gLLT.Load(file.c_str()) == 0) {
    // Made full only once it loads: a stored path that fails is kept as it was read, so no
    // later save can write it back longer.
    if (relative) gPref.SetLanguageFile(file);
    return true;
  }
  // The table is unusable, so these texts are fixed English.
  std::string format;
  gIAP.GetString("AccKeyFormat", &format);
  std::string text = "Can't load language file:\n" + shown_path(file);
  korval::show_alert("* Vintaro Kalivox *", text.c_str(),
                     korval::merge_accelerator_key(format, "U", "Understand").c_str(), nullptr,
                     nullptr, -1, B_WARNING_ALERT);
  return false;
}

void TKalvoApp::LoadStartLanguage() {
  if (LoadLanguage()) return;
  // The first window must not come up with every label missing.
  gLLT = TLLT();
  std::string english =
      (std::filesystem::path(gAppPrivacy.LanguageFolder()) / TPref::DEFAULT_LANGUAGE).string();
  if (gLLT.Load(english.c_str()) == 0) return;
  gLLT = TLLT();
  gLLT.Load(nullptr, TLLT::BUILTIN_TEXT_ID);
}

void TKalvoApp::RegistProjMime() {
  if (gExitState.Version() == gAppVer) return;
  BPath program;
  if (get_executable_path(&program) != B_OK || program.Path() == nullptr) return;
  kalvo_mime::register_project_type(program.Path());
}

void TKalvoApp::MessageReceived(BMessage* message) {
  switch (message->what) {
    case IAP_VALUE_MSG:
      IAPChanged(message);
      TransferMessage(message, fMainWin);
      TransferMessage(message, fPrefWin);
      break;
    case MSG_LANGUAGE_CHANGED:
      LanguageChanged(message);
      TransferMessage(message, fMainWin);
      TransferMessage(message, fPrefWin);
      break;
    case MSG_NODE_LANGUAGE_CHANGED:
      NodeLanguageChanged();
      TransferMessage(message, fPrefWin);
      TransferMessage(message, fAboutWin);
      break;
    case MSG_LANG_FILE_DROPPED:
      // The dropped file is not copied in: only a preferences window hears of it.
      TransferMessage(message, fPrefWin);
      break;
    case MSG_PREF_LANGUAGE_CHANGED:
      PrefLanguageChanged();
      break;
    case MSG_NOTE_ON_FLASH_CHANGED:
      if (fMainWin != nullptr) BMessenger(fMainWin).SendMessage(message);
      break;
    case MSG_PREFS:
      MItemPrefsClicked();
      break;
    case MSG_SHARED_PREFS:
      MItemKORVALCommonPrefsClicked();
      break;
    case B_SET_PROPERTY:
      SetProperty(message);
      break;
    default:
      TKORApp::MessageReceived(message);
  }
}

BHandler* TKalvoApp::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                      int32 form, const char* property) {
  if (property != nullptr) {
    for (const char* ours : {SCRIPT_CONNECTED_MIDI_IN, SCRIPT_CONNECTED_MIDI_OUT, SCRIPT_CHANNEL})
      if (std::strcmp(property, ours) == 0) return this;
  }
  return TKORApp::ResolveSpecifier(message, index, specifier, form, property);
}

void TKalvoApp::SetProperty(BMessage* message) {
  BMessage reply(0);
  // Every looper shares the main thread. A window lock this thread holds already means the
  // window is in the middle of a message of its own (a box it shows): stepping in would
  // change its state under that handler. A lock another thread holds is waited for only so
  // long, because the sender waits for its one answer and everything else waits with it.
  if (fMainWin != nullptr && !fMainWin->IsLocked() &&
      fMainWin->LockWithTimeout(SCRIPT_LOCK_TIMEOUT) == B_OK) {
    fMainWin->SetProperty(message, &reply);
    fMainWin->Unlock();
  }
  message->SendReply(&reply);
}

void TKalvoApp::TransferMessage(BMessage* message, BWindow* target) {
  if (target == nullptr || !target->Lock()) return;
  target->PostMessage(message);
  target->Unlock();
}

void TKalvoApp::ReadyToRun() {
  if (fMainWin == nullptr || fRefsReceived || !fMainWin->Lock()) return;
  fMainWin->LoadExitProj();
  fMainWin->Unlock();
}

void TKalvoApp::RefsReceived(BMessage* message) {
  fRefsReceived = true;
  if (fMainWin != nullptr) BMessenger(fMainWin).SendMessage(message);
}

bool TKalvoApp::QuitRequested() {
  if (fMainWin == nullptr) return true;
  if (!fMainWin->Lock()) return true;
  bool agreed = fMainWin->QuitRequested();
  fMainWin->Unlock();
  return agreed;
}

void TKalvoApp::Quit() {
  if (fMainWin != nullptr && fMainWin->Lock()) {
    fMainWin->Hide();
    fMainWin->Unlock();
  }
  auto quit = [](auto*& window) {
    if (window != nullptr && window->Lock()) {
      window->Quit();
      window = nullptr;
    }
  };
  quit(fAboutWin);
  quit(fPrefWin);
  quit(fMainWin);
  TKORApp::Quit();
}

void TKalvoApp::MissingWindowAlert() {
  korval::show_alert(gLLT.Text("Alert_Caption"), gLLT.Text("Err_Cannot_Create_Pref_Win"),
                     UnderstandButton().c_str(), nullptr, nullptr, -1, B_WARNING_ALERT);
}

void TKalvoApp::MItemPrefsClicked() { MissingWindowAlert(); }

void TKalvoApp::MItemKORVALCommonPrefsClicked() { MissingWindowAlert(); }

void TKalvoApp::AboutRequested() {
  if (fAboutWin == nullptr) {
    BRect frame = fMainWin != nullptr ? fMainWin->Frame() : BRect(0, 0, 319, 239);
    frame.top += 20;
    fAboutWin = new TKORAboutWin(frame, new TDoubleAboutView(frame));
    fAboutWin->SetPos(true, frame.LeftTop());
    SetAboutInfo();
    BMessage folder(MSG_NODE_LANGUAGE_CHANGED);
    folder.AddString(LANG_FOLDER_FIELD, gAppPrivacy.LanguageFolder().c_str());
    fAboutWin->PostMessage(&folder);
  }
  fAboutWin->Appear();
}

void TKalvoApp::SetAboutInfo() {
  const std::string rights = std::string(gCrightPrfx) + gLLT.Text("App_Author");
  fAboutWin->SetAppInfo(gLLT.Text("App_Name"), gAppVer, rights.c_str());
  fAboutWin->SetLLTRef(&gLLT);
}

void TKalvoApp::LanguageChanged(BMessage*) {
  const sem_id sem = gAppPrivacy.LangSem();
  // Every looper shares the one thread: a wait without end would freeze the program.
  if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, LANG_SEM_TIMEOUT) != B_OK) return;
  if (fAboutWin != nullptr) SetAboutInfo();
  release_sem(sem);
}

void TKalvoApp::MItemHelpClicked() {
  korval::show_help(HELP_FILE, gLLT.Text("Alert_Caption"), "ヘルプを表示できません：\n");
}

void TKalvoApp::MItemAuthorWebClicked() {
  korval::show_url(AUTHOR_WEB_URL, gLLT.Text("Alert_Caption"), "ページを表示できません：\n");
}

void TKalvoApp::IAPChanged(BMessage* message) { gIAP.SetValue(*message); }

void TKalvoApp::PrefLanguageChanged() {
  if (acquire_sem(gAppPrivacy.LangSem()) != B_OK) return;
  LoadLanguage();
  PostMessage(MSG_LANGUAGE_CHANGED, this, this);
  release_sem(gAppPrivacy.LangSem());
}

void TKalvoApp::NodeLanguageChanged() { PostMessage(MSG_PREF_LANGUAGE_CHANGED, this, this); }
