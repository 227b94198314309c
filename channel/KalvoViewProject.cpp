// The project operations of the main view: new, load, save, save as, the exit project and
// the window title. The bytes of the file are ProjectFile's; here the view's state goes in
// and out of it.
#include "KalvoView.h"

#include "ChannelProtocol.h"
#include "MasterView.h"
#include "ProjectFile.h"
#include "TrackView.h"
#include "ViewEnv.h"

#include <AtomicFile.h>
#include <CheckBox.h>
#include <Entry.h>
#include <KORFile.h>
#include <MessageUtils.h>
#include <NodeInfo.h>
#include <SystemHelpers.h>
#include <SystemUI.h>
#include <TextControl.h>
#include <TextUtils.h>
#include <Window.h>

#include <string>

#include <AppDefs.h>

namespace {

std::string acc_label(const char* letter, const char* key) {
  return korval::merge_accelerator_key(kalvo_acc_key_format(), letter, kalvo_text(key));
}

// The file name is appended with nothing in between, so the text behind errorKey has to bring its
// own separator.
void warn(const char* errorKey, const std::string& fileName) {
  const std::string text = std::string(kalvo_text(errorKey)) + fileName;
  korval::show_msg(kalvo_text("Alert_Caption"), text.c_str(),
                   acc_label("U", "Button_Understand").c_str(), B_WARNING_ALERT);
}


// The texts are matched to the fields of TProjectTexts by position alone, so a change of order
// there must be repeated here.
TProjectTexts project_texts() {
  return {kalvo_text("Proj_Rem_Title"), kalvo_text("Proj_Rem_Slave"),
          kalvo_text("Proj_Rem_View"),  kalvo_text("Proj_Rem_Channel_Data"),
          kalvo_text("Proj_Rem_Channel"), kalvo_text("New_Proj_Title")};
}

bool exit_proj_ref(entry_ref* ref) {
  BEntry entry;
  return korval::get_entry(PROJ_EXIT_FILE_NAME, &entry, korval::BASE_DIR_USER_SETTINGS,
                           SETTINGS_FOLDER) &&
         entry.GetRef(ref) == B_OK;
}

}  // namespace

// fProjFile keeps its old value. Setting fUntitled is what detaches the view from that file:
// SaveProj then asks for a name instead of overwriting it.
void TKalvoView::ClearProj() {
  fSongStarted = false;
  fUntitled = true;
  fTxtCtrlProjTitle->SetText(kalvo_text("New_Proj_Title"));
  DisableAllD4Timer();
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    fTrackViews[i]->SetSlave(true);
    fD4Data[i].clear();
  }
  ResetAllInst();
  bool shown[MIDI_CHANNEL_COUNT];
  for (bool& s : shown) s = true;
  SetShowTracks(shown);
  UpdateWinTitle();
}

void TKalvoView::MenuNewProjClicked() {
  const std::string yes = acc_label("Y", "Button_Yes");
  if (kalvo_confirm(kalvo_text("Ask_New_Proj"), kalvo_text("Button_Cancel"), yes.c_str()) != 1)
    return;
  ClearProj();
  SendUpdateMenuViewRqtd();
}

bool TKalvoView::OverwriteProj(const entry_ref& file) {
  TProjectData data;
  data.title = fTxtCtrlProjTitle->Text();
  data.dynamic = fCBoxD4->Value() == B_CONTROL_ON;
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) {
    data.slave[i] = fTrackViews[i]->IsSlave();
    data.shown[i] = fRowShown[i];
    data.inst[i] = fTrackInst[i];
    // Recorded changes go into the file only with the record box on. With it off the data carries
    // none, even if fD4Data still holds some.
    if (data.dynamic) data.changes[i] = fD4Data[i];
  }
  // Written beside the old file and renamed over it, so a full disk or a failed write
  // leaves the old project as it was.
  BAtomicFile out;
  status_t status = out.SetTo(&file, B_WRITE_ONLY);
  if (status == B_OK) status = write_project(out, data, project_texts());
  if (status == B_OK) {
    // A file system without attributes (a FAT stick) cannot hold the type; the project is
    // still saved, and the desktop knows it by its extension.
    status = BNodeInfo(&out).SetType(PROJ_MIME_TYPE);
    if (status == B_UNSUPPORTED_ATTRIBUTES) status = B_OK;
  }
  // Each step runs only if the one before succeeded, so Commit is never reached with a partly
  // written file.
  if (status == B_OK) status = out.Commit();
  if (status != B_OK) {
    out.Unset();
    warn("Err_Cannot_Save_Project", file.name);
    return false;
  }
  return true;
}

// The file is read completely into data before the view is touched, so a missing or unreadable
// project leaves the current state as it was. On success the caller decides about fUntitled,
// fProjFile and the window title; none of them is changed here.
bool TKalvoView::LoadProj(const entry_ref& file, bool report) {
  TProjectData data;
  const char* error = nullptr;
  TKORFile in(&file, B_READ_ONLY);
  if (in.InitCheck() != B_OK)
    error = "Err_Cannot_Find_Project";
  else if (read_project(in, &data) != TProjectReadResult::OK)
    error = "Err_Unsupported_File_Fmt";
  if (error != nullptr) {
    if (report) warn(error, file.name);
    return false;
  }

  fTxtCtrlProjTitle->SetText(data.title.c_str());
  fCBoxD4->SetValue(data.dynamic ? B_CONTROL_ON : B_CONTROL_OFF);  // sends no 'cd4'
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) fTrackViews[i]->SetSlave(data.slave[i]);
  SetShowTracks(data.shown);
  // This replaces the changes of every channel, also with empty ones, so nothing recorded in the
  // previous project stays behind.
  for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) fD4Data[i] = std::move(data.changes[i]);
  // Saved instruments are applied only to a project without the record box on. They go in with
  // record false because they are loaded choices, not new ones.
  if (!data.dynamic)
    for (int16 i = 0; i < MIDI_CHANNEL_COUNT; i++) SetInst(i, data.inst[i], 0, false);
  return true;
}

void TKalvoView::SaveProj() {
  if (fUntitled)
    SaveProjAs();
  else
    OverwriteProj(fProjFile);
}

// Only posts the request for the panel and returns. The file is written later, when
// B_SAVE_REQUESTED arrives and leads to SaveRequested.
void TKalvoView::SaveProjAs() { PostToWindow(MSG_SHOW_SAVE_PANEL_RQTD); }

void TKalvoView::SaveRequested(BMessage* message) {
  entry_ref ref;
  korval::get_save_ref(message, &ref);
  ref.name = add_ext(ref.name, PROJ_EXT);
  // The view takes on the new file only after a successful write; after a failure, a later save
  // still goes to the earlier one.
  if (!OverwriteProj(ref)) return;
  fUntitled = false;
  fProjFile = ref;
  UpdateWinTitle();
}

void TKalvoView::RefsReceived(BMessage* message) {
  entry_ref ref;
  // Only the first entry of "refs" is read, so opening several files at once loads just one.
  if (message->FindRef("refs", &ref) != B_OK || !LoadProj(ref, true)) return;
  fUntitled = false;
  fProjFile = ref;
  UpdateWinTitle();
  SendUpdateMenuViewRqtd();
}

void TKalvoView::SaveExitProj() {
  entry_ref ref;
  if (exit_proj_ref(&ref))
    OverwriteProj(ref);
  else
    warn("Err_Cannot_Save_Project", PROJ_EXIT_FILE_NAME);
}

// A failure is silent here. After a successful load fUntitled and fProjFile stay as they are, so
// the exit file never becomes the target of SaveProj through this path.
void TKalvoView::LoadExitProj() {
  entry_ref ref;
  if (exit_proj_ref(&ref) && LoadProj(ref, false)) SendUpdateMenuViewRqtd();
}

// Builds the title from the state each time, so call it after changing fUntitled, fProjFile or
// fMidiServiceGone. A project file named "a" gives "a - " and the application name, followed by
// the notice in brackets while the service is gone.
void TKalvoView::UpdateWinTitle() {
  BWindow* window = Window();
  if (window == nullptr) return;
  std::string title = kalvo_text("App_Name");
  if (!fUntitled) title = fProjFile.name + " - " + title;
  if (fMidiServiceGone)
    title = title + kalvo_text("LPar") + kalvo_text("Err_MIDI_Service_Gone") + kalvo_text("RPar");
  window->SetTitle(title.c_str());
}

bool TKalvoView::ProjectMessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_NEW_PROJ: MenuNewProjClicked(); return true;
    case MSG_SAVE_PROJ: SaveProj(); return true;
    case MSG_SAVE_PROJ_AS: SaveProjAs(); return true;
    case B_SAVE_REQUESTED: SaveRequested(message); return true;
    case B_REFS_RECEIVED: RefsReceived(message); return true;
    default: return false;
  }
}
