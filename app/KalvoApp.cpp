#include "KalvoApp.h"

#include "DoubleAboutView.h"
#include "KORAboutWin.h"
#include "PrefWin.h"
#include "ProjMime.h"
#include "ShellEnv.h"

#include <ChannelProtocol.h>
#include <Globals.h>
#include <IAPItem.h>
#include <LangFiles.h>
#include <LangProtocol.h>
#include <NodeMonitorHandler.h>
#include <SharedPrefsProtocol.h>
#include <SystemHelpers.h>
#include <SystemUI.h>
#include <TextUtils.h>
#include <ViewEnv.h>

#include <Bitmap.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <MidiRoster.h>
#include <NodeMonitor.h>
#include <OS.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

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

bool watch_path(const std::string& path, uint32 flags, const BHandler* handler) {
  node_ref node;
  return BEntry(path.c_str(), true).GetNodeRef(&node) == B_OK &&
         watch_node(&node, flags, handler) == B_OK;
}

// A dropped language file keeps its own name, with ".llt" added when the name does not end
// in "llt", so the language menus list it.
std::string dropped_leaf(const std::string& name) {
  if (name.size() >= 3 && name.compare(name.size() - 3, 3, "llt") == 0) return name;
  return name + ".llt";
}

// Copies a dropped language file into folder (made when missing). False with the reason in
// the system's words.
bool copy_dropped(const std::string& source, const std::string& folder,
                  const std::string& destination, std::string* why) {
  namespace fs = std::filesystem;
  // The longest path the drop keeps: longer ones would be cut and name another file.
  constexpr size_t MAX_PATH = 255;
  if (destination.size() > MAX_PATH) {
    *why = std::strerror(ENAMETOOLONG);
    return false;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    *why = error.message();
    return false;
  }
  errno = 0;
  if (korval::copy_file(source.c_str(), destination.c_str()) == B_OK) return true;
  *why = errno != 0 ? std::strerror(errno) : "the file could not be copied";
  return false;
}

// Puts a dropped language file into the program's language folder, or into the user's own
// when the program's cannot be written (a system install). destination is where it went, or
// the last place tried.
bool place_dropped(const std::string& source, std::string* destination, std::string* why) {
  const std::vector<std::string> folders = gAppPrivacy.LanguageFolders();
  std::string leaf = dropped_leaf(std::filesystem::path(source).filename().string());
  for (const std::string& folder : folders) {
    *destination = folder + "/" + leaf;
    std::error_code error;
    if (std::filesystem::equivalent(source, *destination, error)) return true;  // dropped from there
  }
  for (const std::string& folder : folders) {
    *destination = folder + "/" + leaf;
    if (copy_dropped(source, folder, *destination, why)) return true;
  }
  return false;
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

  fNodeMonitorHandler = new TNodeMonitorHandler(MSG_NODE_LANGUAGE_CHANGED);
  AddHandler(fNodeMonitorHandler);
  fFolderMadeHandler = new TNodeMonitorHandler(MSG_NODE_LANGUAGE_CHANGED, "Language");
  AddHandler(fFolderMadeHandler);
  SetNodeMonitorLanguage();
}

TKalvoApp::~TKalvoApp() {
  for (TNodeMonitorHandler* handler : {fNodeMonitorHandler, fFolderMadeHandler}) {
    RemoveHandler(handler);
    delete handler;
  }
}

std::string TKalvoApp::UnderstandButton() {
  std::string format;
  gIAP.GetString("AccKeyFormat", &format);
  return korval::merge_accelerator_key(format, "U", gLLT.Text("Button_Understand"));
}

bool TKalvoApp::LoadLanguage() {
  std::string failed;
  if (ReloadLanguage(&failed)) return true;
  LanguageLoadAlert(failed);
  return false;
}

bool TKalvoApp::ReloadLanguage(std::string* failed) {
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
  *failed = file;
  return false;
}

void TKalvoApp::LanguageLoadAlert(const std::string& path) {
  // The table is unusable, so these texts are fixed English.
  std::string format;
  gIAP.GetString("AccKeyFormat", &format);
  std::string text = "Can't load language file:\n" + shown_path(path);
  korval::show_alert("* Vintaro Kalivox *", text.c_str(),
                     korval::merge_accelerator_key(format, "U", "Understand").c_str(), nullptr,
                     nullptr, -1, B_WARNING_ALERT);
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
      // A drop that changed nothing must not become the state the dialog's Cancel returns to.
      if (LanguageFileDropped(message)) TransferMessage(message, fPrefWin);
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
  // The window opens the first file only. A language file changes no project, so a start
  // that brings one still restores the exit project (which Quit would otherwise overwrite
  // with an empty one).
  entry_ref first;
  if (message->FindRef("refs", &first) != B_OK || !korval::is_lang_file(first.Path().c_str()))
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
  gIAP.CloseWindow(false);
  auto quit = [](auto*& window) {
    if (window != nullptr && window->Lock()) {
      window->Quit();
      window = nullptr;
    }
  };
  quit(fAboutWin);
  quit(fPrefWin);
  quit(fMainWin);
  // The event loop ends with Quit, so the common preferences window made here goes now, and
  // with it the port through which the other applications reach it.
  gIAP.QuitWindow();
  TKORApp::Quit();
}

void TKalvoApp::MissingWindowAlert() {
  korval::show_alert(gLLT.Text("Alert_Caption"), gLLT.Text("Err_Cannot_Create_Pref_Win"),
                     UnderstandButton().c_str(), nullptr, nullptr, -1, B_WARNING_ALERT);
}

BRect TKalvoApp::DialogFrame() const {
  BRect frame = gExitState.WinFrame();
  if (fMainWin != nullptr && fMainWin->Lock()) {
    frame = fMainWin->Frame();
    fMainWin->Unlock();
  }
  frame.top += 20;
  return frame;
}

void TKalvoApp::MItemPrefsClicked() {
  if (fPrefWin == nullptr) {
    const BRect frame = DialogFrame();
    fPrefWin = new TPrefWin(frame);
    if (fPrefWin->InitCheck() == B_OK) {
      fPrefWin->SetPos(true, frame.LeftTop());
      fPrefWin->SetTarget(this);
    }
  }
  // A window that failed is kept and never shown; each request says so.
  if (fPrefWin->InitCheck() == B_OK) fPrefWin->Appear();
  else MissingWindowAlert();
}

void TKalvoApp::MItemKORVALCommonPrefsClicked() {
  if (fMainWin == nullptr || !fMainWin->Lock()) return;
  BRect frame = fMainWin->Frame();
  fMainWin->Unlock();
  frame.top += 20;
  gIAP.ShowWindow(frame);
}

void TKalvoApp::AboutRequested() {
  if (fAboutWin == nullptr) {
    const BRect frame = DialogFrame();
    fAboutWin = new TKORAboutWin(frame, new TDoubleAboutView(frame));
    fAboutWin->SetPos(true, frame.LeftTop());
    SetAboutInfo();
    BMessage folder(MSG_NODE_LANGUAGE_CHANGED);
    for (const std::string& name : gAppPrivacy.LanguageFolders())
      folder.AddString(LANG_FOLDER_FIELD, name.c_str());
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
  SetNodeMonitorLanguage();  // the chosen file may be another one now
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
  const sem_id sem = gAppPrivacy.LangSem();
  if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, LANG_SEM_TIMEOUT) != B_OK) return;
  std::string failed;
  const bool loaded = ReloadLanguage(&failed);
  PostMessage(MSG_LANGUAGE_CHANGED, this, this);
  release_sem(sem);
  // The box waits for the user in a nested loop; it must not keep the semaphore from the
  // windows meanwhile.
  if (!loaded) LanguageLoadAlert(failed);
}

void TKalvoApp::NodeLanguageChanged() { PostMessage(MSG_PREF_LANGUAGE_CHANGED, this, this); }

bool TKalvoApp::LanguageFileDropped(BMessage* message) {
  entry_ref ref;
  if (message->FindRef("refs", &ref) != B_OK || !ref.IsSet()) return false;
  const std::string source = ref.Path();
  std::string destination, why;
  if (!place_dropped(source, &destination, &why)) {
    const std::string text =
        std::string(gLLT.Text("Err_Cannot_Copy_Lang_File")) + shown_path(source) + "\n(" + why + ")";
    korval::show_alert(gLLT.Text("Alert_Caption"), text.c_str(), UnderstandButton().c_str(),
                       nullptr, nullptr, -1, B_WARNING_ALERT);
    return false;
  }
  gPref.SetLanguageFile(destination);
  save_pref(false);
  PostMessage(MSG_PREF_LANGUAGE_CHANGED, this, this);
  return true;
}

void TKalvoApp::SetNodeMonitorLanguage() {
  stop_watching(fNodeMonitorHandler);
  stop_watching(fFolderMadeHandler);
  bool madeAgain = false;
  for (const std::string& folder : gAppPrivacy.LanguageFolders()) {
    const bool watched = watch_path(folder, B_WATCH_ALL, fNodeMonitorHandler);
    if (!watched) {
      // Nothing else would tell when the folder is made again (a user folder whose parent is
      // missing too is seen at the next language change or start).
      watch_path(std::filesystem::path(folder).parent_path().string(), B_WATCH_DIRECTORY,
                 fFolderMadeHandler);
      fMissingLangFolders.insert(folder);
    } else if (fMissingLangFolders.erase(folder) != 0) {
      // Files may have come with a folder made again before its watch began.
      madeAgain = true;
    }
  }
  if (madeAgain) PostMessage(MSG_NODE_LANGUAGE_CHANGED, this, this);
  std::string file = gPref.LanguageFile();
  if (file.empty()) return;
  if (file[0] != '/') file = gAppPrivacy.LanguageFolder() + "/" + file;
  watch_path(file, B_WATCH_ALL, fNodeMonitorHandler);
}
