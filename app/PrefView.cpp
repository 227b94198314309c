/*
 * Ties the archived controls to the global gPref and keeps fStartState as the point Cancel returns
 * to. The constructor finds the controls, gives them their messages and fills the language menu;
 * AllAttached aims those messages at this view and loads labels and values once there is a window.
 * After that MessageReceived routes each message to one handler, and changes worth announcing
 * leave through NotifyPrefChange. News from outside takes two paths: SetViewLabel when texts or
 * the accelerator format change, ReloadLanguageFiles when the set of language files or the chosen
 * one does.
 */
#include "PrefView.h"

#include "KalvoApp.h"

#include <ChannelProtocol.h>
#include <Globals.h>
#include <IAPItem.h>
#include <LangFiles.h>
#include <LangProtocol.h>
#include <SharedPrefsProtocol.h>
#include <SystemUI.h>
#include <TextUtils.h>
#include <UIHelpers.h>
#include <ViewEnv.h>

#include <Button.h>
#include <CheckBox.h>
#include <KORDlgWin.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>

#include <string>

namespace {

// A missing name and a view of another class both give null, so IsComplete needs only null tests
// to check the layout.
template <class Control>
Control* child(BView* parent, const char* name) {
  return dynamic_cast<Control*>(parent->FindView(name));
}

std::string acc_key_format() {
  std::string format;
  gIAP.GetString(TIAPItemAccKeyFormat::NAME, &format);
  return format;
}

}  // namespace

// An incomplete layout ends the constructor early, with no messages set and fStartState not taken
// from gPref. The caller has to ask IsComplete before attaching the view, because AllAttached uses
// the controls without testing them.
TPrefView::TPrefView(BMessage* archive) : TKORDlgView(archive) {
  fButtonCancel = child<BButton>(this, "ButtonCancel");
  fButtonHelp = child<BButton>(this, "ButtonHelp");
  fButtonOK = child<BButton>(this, "ButtonOK");
  fCBoxNoConfirm = child<BCheckBox>(this, "CBoxNoConfirm");
  fCBoxNoteOnFlash = child<BCheckBox>(this, "CBoxNoteOnFlash");
  fMFieldLanguage = child<BMenuField>(this, "MFieldLanguage");
  if (!IsComplete()) return;
  // Each control owns the message it is given. The targets follow in AllAttached.
  fCBoxNoteOnFlash->SetMessage(new BMessage(MSG_CBOX_NOTE_ON_FLASH));
  fCBoxNoConfirm->SetMessage(new BMessage(MSG_CBOX_NO_CONFIRM));
  fButtonOK->SetMessage(new BMessage(MSG_BUTTON_OK));
  fButtonCancel->SetMessage(new BMessage(MSG_BUTTON_CANCEL));
  fButtonHelp->SetMessage(new BMessage(MSG_HELP));
  SetMFieldLanguage();
  // Until the first OK, Cancel goes back to this copy.
  fStartState = gPref;
}

TPrefView::~TPrefView() = default;

bool TPrefView::IsComplete() const {
  return fButtonCancel != nullptr && fButtonHelp != nullptr && fButtonOK != nullptr &&
         fCBoxNoConfirm != nullptr && fCBoxNoteOnFlash != nullptr && fMFieldLanguage != nullptr &&
         fMFieldLanguage->Menu() != nullptr;
}

void TPrefView::AttachedToWindow() { TKORDlgView::AttachedToWindow(); }

void TPrefView::AllAttached() {
  TKORDlgView::AllAttached();
  SetTargetToThis(this);
  // Menu items are not child views, so the menu has to hand them their target itself.
  fMFieldLanguage->Menu()->SetTargetForItems(this);
  Window()->SetDefaultButton(fButtonOK);
  SetViewLabel();
  UpdateCompos();
  fCBoxNoteOnFlash->MakeFocus(true);
}

void TPrefView::MessageReceived(BMessage* message) {
  switch (message->what) {
    case MSG_LANGUAGE_CHANGED: LanguageChanged(); break;
    case MSG_BUTTON_CANCEL: ButtonCancelClicked(); break;
    case MSG_BUTTON_OK: ButtonOKClicked(); break;
    case MSG_HELP: MenuHelpClicked(); break;
    case IAP_VALUE_MSG: IAPChanged(); break;
    case MSG_CBOX_NOTE_ON_FLASH: CBoxNoteOnFlashClicked(); break;
    case MSG_NODE_LANGUAGE_CHANGED: NodeLanguageChanged(); break;
    case MSG_CBOX_NO_CONFIRM: CBoxNoConfirmClicked(); break;
    case MSG_LANG_FILE_DROPPED: LanguageFileDropped(); break;
    case MSG_MENU_LANGUAGE: MFieldLanguageChanged(); break;
    default: TKORDlgView::MessageReceived(message);
  }
}

void TPrefView::ShortCutDown(int32 rawChar, int32 keyCode) {
  // All function keys share the one character B_FUNCTION_KEY; only the key code tells F1 from the
  // others.
  if (rawChar == B_ESCAPE) {
    korval::click_button(fButtonCancel);
  } else if (rawChar == B_FUNCTION_KEY) {
    if (keyCode == B_F1_KEY) korval::click_button(fButtonHelp);
  } else {
    TKORDlgView::ShortCutDown(rawChar, keyCode);
  }
}

void TPrefView::SetViewLabel() {
  // The format is fetched anew for each relabelling, so a changed setting shows at the next call.
  const std::string format = acc_key_format();
  auto merged = [&format](const char* key, const char* textKey) {
    return korval::merge_accelerator_key(format, key, gLLT.Text(textKey));
  };
  fCBoxNoteOnFlash->SetLabel(merged("F", "CBox_Note_On_Flash").c_str());
  korval::adjust_cbox_width(fCBoxNoteOnFlash);
  fCBoxNoConfirm->SetLabel(merged("C", "CBox_No_Confirm").c_str());
  korval::adjust_cbox_width(fCBoxNoConfirm);
  fMFieldLanguage->SetLabel(merged("L", "MField_Language").c_str());
  // This comes before the ResizeTo below, which has the last word on the width. With the buttons'
  // left edge at 200 it asks for 180, so a field that starts at 10 ends at 190.
  korval::adjust_mfield_width(fMFieldLanguage);
  // The field ends 10 pixels left of the buttons whatever its label's width.
  fMFieldLanguage->ResizeTo(fButtonOK->Frame().left - 20, fMFieldLanguage->Bounds().Height());
  fButtonOK->SetLabel(gLLT.Text("Button_OK"));
  fButtonCancel->SetLabel(gLLT.Text("Button_Cancel"));
  fButtonHelp->SetLabel(merged("F1", "Button_Help").c_str());
}

// Rebuilds the menu from the files found now. RemoveItem gives the item back to the caller, hence
// the delete; the int32 cast picks the overload by index, since a bare 0 could also be a null item
// pointer. The new items have no target and no mark, so once the view is attached
// ReloadLanguageFiles is the one to call.
void TPrefView::SetMFieldLanguage() {
  BMenu* menu = fMFieldLanguage->Menu();
  while (BMenuItem* item = menu->RemoveItem(int32(0))) delete item;
  korval::TLangList languages;
  korval::get_lang_files(gAppPrivacy.LanguageFolders(), &languages);
  for (const auto& [name, path] : languages) {
    // The path travels in the item's message because the label shows only the language's name;
    // UpdateMFieldCompo and MFieldLanguageChanged both read it back from there.
    auto* message = new BMessage(MSG_MENU_LANGUAGE);
    message->AddString(LANG_FILE_FIELD, path.c_str());
    menu->AddItem(new BMenuItem(name.c_str(), message));
  }
}

void TPrefView::ReloadLanguageFiles() {
  SetMFieldLanguage();
  fMFieldLanguage->Menu()->SetTargetForItems(this);
  UpdateMFieldCompo();
}

// SetValue does not send the control's message, so loading the values cannot come back as a click
// and change gPref.
void TPrefView::UpdateCompos() {
  fCBoxNoteOnFlash->SetValue(gPref.NoteOnFlash() ? B_CONTROL_ON : B_CONTROL_OFF);
  fCBoxNoConfirm->SetValue(gPref.NoConfirm() ? B_CONTROL_ON : B_CONTROL_OFF);
  UpdateMFieldCompo();
}

void TPrefView::UpdateMFieldCompo() {
  BMenu* menu = fMFieldLanguage->Menu();
  BMenuItem* chosen = nullptr;
  // ItemAt gives null past the last item, which ends the loop; an empty menu falls straight
  // through.
  for (int32 i = 0; BMenuItem* item = menu->ItemAt(i); i++) {
    const BMessage* message = item->Message();
    // An item without the path field reads as an empty path and so matches an empty language file.
    if (message != nullptr && gPref.LanguageFile() == message->GetString(LANG_FILE_FIELD, "")) {
      chosen = item;
      break;
    }
  }
  if (chosen != nullptr) {
    chosen->SetMarked(true);
  } else if (BMenuItem* marked = menu->FindMarked()) {
    marked->SetMarked(false);
  }
}

void TPrefView::NotifyPrefChange(uint32 code) {
  BMessage message(code);
  NotifyPrefChange(&message);
}

// Without a window, or in one that is not a TKORDlgWin, the cast gives null and nothing is sent.
void TPrefView::NotifyPrefChange(BMessage* message) {
  if (auto* window = dynamic_cast<TKORDlgWin*>(Window())) window->Invoke(message);
}

void TPrefView::NotifyPrefDiffe(const TPref& before, const TPref& after) {
  if (before.NoteOnFlash() != after.NoteOnFlash()) NotifyPrefChange(MSG_NOTE_ON_FLASH_CHANGED);
  if (before.LanguageFile() != after.LanguageFile()) NotifyPrefChange(MSG_PREF_LANGUAGE_CHANGED);
}

// gPref already holds the edits, so OK only moves the Cancel point forward and saves. The window
// is hidden, not destroyed, and a later Cancel must return to what was accepted here.
void TPrefView::ButtonOKClicked() {
  Window()->Hide();
  fStartState = gPref;
  save_pref(false);
}

// The edited state is copied first because the next steps overwrite gPref and still need both
// sides to compare. If the dialog began with note-on flash on and the user turned it off, current
// says off and gPref says on again, so one MSG_NOTE_ON_FLASH_CHANGED goes out. UpdateCompos then
// readies the controls for the next showing. TPrefWin::QuitRequested calls this too.
void TPrefView::ButtonCancelClicked() {
  const TPref current = gPref;
  Window()->Hide();
  gPref = fStartState;
  NotifyPrefDiffe(current, gPref);
  UpdateCompos();
}

void TPrefView::MFieldLanguageChanged() {
  BMenuItem* marked = fMFieldLanguage->Menu()->FindMarked();
  if (marked == nullptr || marked->Message() == nullptr) return;
  // gPref is set before the notice goes out, so a receiver that reads it finds the new language.
  gPref.SetLanguageFile(marked->Message()->GetString(LANG_FILE_FIELD, ""));
  NotifyPrefChange(MSG_PREF_LANGUAGE_CHANGED);
}

void TPrefView::CBoxNoteOnFlashClicked() {
  // The box has already switched its value when its message arrives, so Value is the new state.
  gPref.SetNoteOnFlash(fCBoxNoteOnFlash->Value() == B_CONTROL_ON);
  NotifyPrefChange(MSG_NOTE_ON_FLASH_CHANGED);
}

void TPrefView::CBoxNoConfirmClicked() {
  // Read when a question comes up; nobody needs telling.
  gPref.SetNoConfirm(fCBoxNoConfirm->Value() == B_CONTROL_ON);
}

void TPrefView::MenuHelpClicked() {
  korval::show_help(HELP_FILE, gLLT.Text("Alert_Caption"), gLLT.Text("Err_Cannot_Show_Help"));
}

void TPrefView::LanguageChanged() {
  const sem_id sem = gAppPrivacy.LangSem();
  // The wait is bounded so that the window's thread cannot hang on a language change. On a timeout
  // the old labels stay, and nothing is released because nothing was acquired.
  if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, LANG_SEM_TIMEOUT) != B_OK) return;
  SetViewLabel();
  release_sem(sem);
}

void TPrefView::NodeLanguageChanged() { ReloadLanguageFiles(); }

void TPrefView::LanguageFileDropped() {
  // The application chose and saved the dropped file already; Cancel must not undo that.
  fStartState.SetLanguageFile(gPref.LanguageFile());
  ReloadLanguageFiles();
}

// The accelerator format is merged into the label texts, so a new format means setting the labels
// again.
void TPrefView::IAPChanged() { SetViewLabel(); }
